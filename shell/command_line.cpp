#include "shell/command_line.hpp"

#include <glib.h>

#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "control/client.hpp"
#include "shell/config.hpp"

namespace shell {

namespace {

struct FreeOptionContext {
  void operator()(GOptionContext* context) const { g_option_context_free(context); }
};
using OptionContext = std::unique_ptr<GOptionContext, FreeOptionContext>;

// Where GOption stores what it reads.
struct Parsed {
  gboolean help = FALSE;
  gboolean version = FALSE;
  gboolean check = FALSE;
  gchar* host = nullptr;
  gchar* scene = nullptr;
  gchar* notify = nullptr;
  ~Parsed() {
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
      "connect, --check says why. See vantelo-console(1).\n"
      "\n"
      "Keys: arrows move, X chooses, C or Esc back, Z details, Q/E tabs; see KEYS in the man "
      "page.\n";
  const GOptionEntry entries[] = {
      {"help", 'h', G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, &parsed.help, "Show this help and exit",
       nullptr},
      {"version", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, &parsed.version,
       "Show the version and exit", nullptr},
      {"host", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_STRING, &parsed.host, host_help.c_str(), "NAME"},
      {"check", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, &parsed.check,
       "Check the connection step by step in this terminal, without a window", nullptr},
      {"scene", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_STRING, &parsed.scene,
       "How the background moves: auto (the default), full, still or off", "MODE"},
      {"notify", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_STRING, &parsed.notify,
       "Desktop notifications: all (the default), stops (only the game server's stops) or none",
       "WHICH"},
      {nullptr, 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr}};
  OptionContext context(g_option_context_new(nullptr));
  // --help is an entry of our own, so that reading it returns the text instead of exiting.
  g_option_context_set_help_enabled(context.get(), FALSE);
  g_option_context_set_summary(
      context.get(),
      (text(kProductName) + ": the control console of a Vantelo game server host.").c_str());
  g_option_context_set_description(context.get(), description.c_str());
  g_option_context_add_main_entries(context.get(), entries, nullptr);
  return context;
}

std::string help_of(GOptionContext* context) {
  gchar* help = g_option_context_get_help(context, TRUE, nullptr);
  std::string result(help);
  g_free(help);
  return result;
}

// A name as the user typed it, with control characters made visible.
std::string shown(std::string_view name) {
  std::string result = "\"";
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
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

}  // namespace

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
  if (!g_option_context_parse(context.get(), &count, &rest, &error)) {
    std::string message = error->message;
    g_error_free(error);
    return usage_error(message);
  }
  if (parsed.help) return ExitNow{.status = 0, .output = help_of(context.get()), .error = {}};
  if (parsed.version) {
    return ExitNow{
        .status = 0, .output = text(kProgramName) + " " + text(kVersion) + "\n", .error = {}};
  }
  if (count > 1) return usage_error("unexpected argument " + shown(rest[1]));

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
  return options;
}

}  // namespace shell
