/*
 * Turns the program's arguments into either the settings of a run or an exit with its status and
 * text. GOption writes the raw values into a `Parsed`, and `parse_command_line` then checks them
 * one after another and fills a `RunOptions`; the first value that cannot be used ends the
 * reading. Nothing here prints or exits: a refusal travels back as an `ExitNow` through the
 * returned variant. The option table holds pointers into the `Parsed` it was built for, so that
 * object must stay in place until parsing is over.
 */
#include "shell/command_line.hpp"

#include <glib.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "control/client.hpp"
#include "shell/config.hpp"

namespace shell {

namespace {

struct FreeOptionContext {
  void operator()(GOptionContext* context) const { g_option_context_free(context); }
};
using OptionContext = std::unique_ptr<GOptionContext, FreeOptionContext>;

// --jobs as GOption holds it when the option is not given.
constexpr gint kJobsNotGiven = std::numeric_limits<gint>::min();

// Where GOption stores what it reads.
struct Parsed {
  gboolean help = FALSE;
  gboolean version = FALSE;
  gboolean check = FALSE;
  gboolean status = FALSE;
  gboolean json = FALSE;
  gint jobs = kJobsNotGiven;
  // GOption stores a newly allocated string here and in the three fields below, and this struct
  // owns them. Null means that the option was not given.
  gchar* hosts_file = nullptr;
  gchar* host = nullptr;
  gchar* scene = nullptr;
  gchar* notify = nullptr;
  // `g_free` accepts null, so options not given need no test. A copy of this struct would free the
  // same strings twice, so pass it by reference.
  ~Parsed() {
    g_free(hosts_file);
    g_free(host);
    g_free(scene);
    g_free(notify);
  }
};

std::string text(std::string_view view) { return std::string(view); }

// The option table; `parsed` receives the values.
OptionContext make_context(Parsed& parsed) {
  // GOption names the program in its usage line by g_get_prgname().
  g_set_prgname(text(kProgramName).c_str());
  // Static because GOption keeps the pointer to an entry's help text without copying the text, and
  // the help is printed after this function has returned.
  static const std::string host_help =
      "SSH server to log in to as " + text(control::kOperatorUser) +
      "@NAME (default: " + text(control::ClientOptions::default_host()) + ")";
  static const std::string description =
      "Without options the console opens its window and connects to " +
      text(control::ClientOptions::default_host()) +
      " through your own ssh client, which runs\n"
      "  ssh -T -o BatchMode=yes -o StrictHostKeyChecking=yes -o ConnectTimeout=8\n"
      "      -o ServerAliveInterval=5 -o ServerAliveCountMax=2 " +
      text(control::kOperatorUser) + "@HOST \\\n      '" + text(control::kSudoToolCommand) +
      "'\n"
      "so your SSH configuration, keys, agent and known hosts decide whether the login works;\n"
      "ssh never asks for a password and refuses unknown host keys. When the window cannot\n"
      "connect, --check says why; --status shows many hosts at a glance. See\n"
      "vantelo-console(1).\n"
      "\n"
      "Keys: arrows move, X chooses, C or Esc back, Z details, Q/E tabs; see KEYS in the man "
      "page.\n";
  // Rebuilt on each call, unlike the texts above, since the entries carry the addresses of this
  // call's `parsed`. The entry with a null name ends the table.
  const GOptionEntry entries[] = {
      {"help", 'h', G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, &parsed.help, "Show this help and exit",
       nullptr},
      {"version", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, &parsed.version,
       "Show the version and exit", nullptr},
      {"host", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_STRING, &parsed.host, host_help.c_str(), "NAME"},
      {"check", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, &parsed.check,
       "Check the connection step by step in this terminal, without a window", nullptr},
      {"status", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, &parsed.status,
       "Show each HOST's state in one line in this terminal, without a window", nullptr},
      {"hosts", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_FILENAME, &parsed.hosts_file,
       "With --status: also the hosts named in FILE, one a line (# begins a comment)", "FILE"},
      {"jobs", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_INT, &parsed.jobs,
       "With --status: connect to at most N hosts at once (default: 8)", "N"},
      {"json", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, &parsed.json,
       "With --status: print the rows as one JSON array", nullptr},
      {"scene", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_STRING, &parsed.scene,
       "How the background moves: auto (the default), full, still or off", "MODE"},
      {"notify", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_STRING, &parsed.notify,
       "Desktop notifications: all (the default), stops (only the game server's stops) or none",
       "WHICH"},
      {nullptr, 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr}};
  OptionContext context(g_option_context_new("[HOST…]"));
  // --help is an entry of our own, so that reading it returns the text instead of exiting.
  g_option_context_set_help_enabled(context.get(), FALSE);
  // GLib copies the summary, so the temporary string may die at the end of this statement.
  g_option_context_set_summary(
      context.get(),
      (text(kProductName) + ": the control console of a Vantelo game server host.").c_str());
  g_option_context_set_description(context.get(), description.c_str());
  // The array itself is copied, so it may be local; the strings and the addresses in it are not.
  g_option_context_add_main_entries(context.get(), entries, nullptr);
  return context;
}

std::string help_of(GOptionContext* context) {
  // TRUE limits the help to the main group. The caller owns the returned string, hence the copy
  // and the `g_free`.
  gchar* help = g_option_context_get_help(context, TRUE, nullptr);
  std::string result(help);
  g_free(help);
  return result;
}

// A name as the user typed it, with control characters made visible.
std::string shown(std::string_view name) {
  std::string result = "\"";
  for (const char c : name) {
    // Where `char` is signed, bytes from 0x80 up would compare as negative and be escaped as
    // control characters; the cast leaves UTF-8 names readable.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      // An escape takes four characters and the ending null, so an escape byte becomes `\x1b` and
      // fits with room to spare.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      result += escaped;
    } else {
      result += c;
    }
  }
  return result + "\"";
}

ExitNow usage_error(const std::string& what) {
  return ExitNow{.status = 2,
                 .output = {},
                 .error = text(kProgramName) + ": " + what + "\nTry \"" + text(kProgramName) +
                          " --help\" for more information.\n"};
}

// The hosts of a --hosts file: one name a line, blank lines and "#" comments skipped, each
// name checked as --host checks it.
std::variant<std::vector<std::string>, ExitNow> read_hosts_file(const std::string& path) {
  std::ifstream file(path);
  if (!file) {
    return usage_error("cannot read the hosts file " + shown(path) + ": " +
                       std::generic_category().message(errno));
  }
  std::vector<std::string> hosts;
  std::string line;
  // The count goes up in the loop header, so lines skipped by `continue` count too and the number
  // in a refusal matches what an editor shows.
  for (int number = 1; std::getline(file, line); ++number) {
    // Without a "#", `find` gives `npos` and `substr` keeps the whole line.
    line = line.substr(0, line.find('#'));
    // "\r" is among the blanks so that files with Windows line ends work.
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) continue;
    // For "  alpha " the first character is at 2 and the last at 6, so the length is 6 + 1 - 2 =
    // 5.
    const std::string name = line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
    if (auto usable = control::check_host_name(name); !usable) {
      return usage_error(shown(path) + " line " + std::to_string(number) + ": cannot use " +
                         shown(name) + " as a host: " + usable.error());
    }
    hosts.push_back(name);
  }
  // A read error ends the loop just as the end of the file does. Tested before the empty case, or
  // a failed read could be reported as a file that names no host.
  if (file.bad()) return usage_error("cannot read the hosts file " + shown(path));
  if (hosts.empty()) return usage_error("the hosts file " + shown(path) + " names no host");
  return hosts;
}

// The hosts and settings of --status, from the arguments after the options (`rest`) and
// --hosts; refuses the options that belong to --status without it.
std::optional<ExitNow> read_status_options(const Parsed& parsed, int count, char** rest,
                                           RunOptions& options) {
  if (!parsed.status) {
    // GOption leaves the program's name in `rest[0]`, so a count above 1 means an argument that no
    // option took.
    if (count > 1) return usage_error("unexpected argument " + shown(rest[1]));
    for (const auto& [given, name] : {std::pair{parsed.hosts_file != nullptr, "--hosts"},
                                      std::pair{parsed.jobs != kJobsNotGiven, "--jobs"},
                                      std::pair{parsed.json == TRUE, "--json"}}) {
      if (given) return usage_error(std::string(name) + " is for --status");
    }
    return std::nullopt;
  }
  if (parsed.check) return usage_error("--check and --status cannot be combined");
  if (parsed.host != nullptr) {
    return usage_error("--status takes its hosts as arguments or from --hosts FILE, not --host");
  }
  options.status = true;
  options.json = parsed.json == TRUE;
  if (parsed.jobs != kJobsNotGiven) {
    // Zero and negative numbers must stop here: the cast below would turn -1 into a huge unsigned
    // count.
    if (parsed.jobs < 1) {
      return usage_error("--jobs takes a number of 1 or more, not " + std::to_string(parsed.jobs));
    }
    options.jobs = static_cast<std::size_t>(parsed.jobs);
  }
  // Arguments come first, then the file's hosts, each in the order given; a host named twice stays
  // in the list twice.
  for (int i = 1; i < count; ++i) {
    const std::string name = rest[i];
    if (auto usable = control::check_host_name(name); !usable) {
      return usage_error("cannot use " + shown(name) + " as a host: " + usable.error());
    }
    options.status_hosts.push_back(name);
  }
  if (parsed.hosts_file != nullptr) {
    auto listed = read_hosts_file(parsed.hosts_file);
    if (auto* refused = std::get_if<ExitNow>(&listed)) return std::move(*refused);
    auto& hosts = std::get<std::vector<std::string>>(listed);
    options.status_hosts.insert(options.status_hosts.end(), hosts.begin(), hosts.end());
  }
  // `options.host` is still the default host here, because `--host` together with `--status` was
  // refused above.
  if (options.status_hosts.empty()) options.status_hosts.push_back(options.host);
  return std::nullopt;
}

}  // namespace

// The `Parsed` only lends its addresses to the table; nothing is parsed. The temporary context
// lives until the whole return expression is done.
std::string help_text() {
  Parsed parsed;
  return help_of(make_context(parsed).get());
}

std::variant<RunOptions, ExitNow> parse_command_line(int argc, char** argv) {
  Parsed parsed;
  OptionContext context = make_context(parsed);
  // GOption takes out what it reads; a copy of the array keeps the caller's untouched.
  std::vector<char*> args(argv, argv + argc);
  int count = argc;
  char** rest = args.data();
  GError* error = nullptr;
  // GOption lowers `count` and compacts `rest` as it takes options out, leaving the program's name
  // and the plain arguments. On failure the message is copied before the error that owns it is
  // freed.
  if (!g_option_context_parse(context.get(), &count, &rest, &error)) {
    std::string message = error->message;
    g_error_free(error);
    return usage_error(message);
  }
  // Answered before the values are checked, so `--help --scene bogus` still prints the help, while
  // an option unknown to GOption has already been refused. With both given, `--help` wins over
  // `--version`.
  if (parsed.help) return ExitNow{.status = 0, .output = help_of(context.get()), .error = {}};
  if (parsed.version) {
    return ExitNow{
        .status = 0, .output = text(kProgramName) + " " + text(kVersion) + "\n", .error = {}};
  }
  RunOptions options{.host = text(control::ClientOptions::default_host()),
                     .host_given = parsed.host != nullptr,
                     .check = parsed.check == TRUE};
  if (parsed.host != nullptr) {
    options.host = parsed.host;
    if (auto usable = control::check_host_name(options.host); !usable) {
      return usage_error("cannot use " + shown(options.host) + " as the host: " + usable.error());
    }
  }
  if (parsed.scene != nullptr) {
    const auto scene = scene_mode_named(parsed.scene);
    if (!scene) {
      return usage_error("--scene takes auto, full, still or off, not " + shown(parsed.scene));
    }
    options.scene = *scene;
  }
  if (parsed.notify != nullptr) {
    const auto notify = notify_level_named(parsed.notify);
    if (!notify) {
      return usage_error("--notify takes all, stops or none, not " + shown(parsed.notify));
    }
    options.notify = *notify;
  }
  // Runs last because it falls back on `options.host`. It fills `options` in place, and an empty
  // result means that the run may go on.
  if (auto refused = read_status_options(parsed, count, rest, options)) return std::move(*refused);
  return options;
}

}  // namespace shell
