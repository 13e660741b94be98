/*
 * Turns the command line and a JSON configuration file into one Options value. parse_options first
 * walks the arguments and holds their values back, then read_config checks, reads and parses the
 * file, and last the held values are applied over it. Both sources pass through set, which knows
 * the keys and checks every value, so a flag and its key in the file obey the same rules. Defaults
 * for the state directory and the settings file are worked out at the end, when it is known what
 * was left unset. The first error ends the work and is returned as text.
 */
#include "host/main/options.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "common/json.hpp"
#include "common/unique_fd.hpp"
#include "host/system/account.hpp"

namespace host {

namespace fs = std::filesystem;
using common::Json;

namespace {

// A program given as one path or, in the configuration file, as a list of arguments.
common::Result<std::vector<std::string>> command_of(const Json& value, const std::string& key) {
  // A text becomes a list of one, and is not split at spaces: "/bin/x -v" is one program path,
  // while ["/bin/x", "-v"] is a program and its argument.
  std::vector<std::string> argv;
  if (value.is_string())
    argv.push_back(value.get<std::string>());
  else if (value.is_array()) {
    for (const Json& arg : value) {
      if (!arg.is_string()) return common::fail("\"" + key + "\" must hold texts only");
      argv.push_back(arg.get<std::string>());
    }
  } else {
    return common::fail("\"" + key + "\" must be a text or a list of texts");
  }
  // The empty checks come first because front() on an empty vector or string is undefined. They
  // refuse [] and "", and the last test refuses a relative path such as "bin/x". Arguments after
  // the program are not checked further.
  if (argv.empty() || argv.front().empty() || argv.front().front() != '/') {
    return common::fail("\"" + key + "\" must start with an absolute program path");
  }
  return argv;
}

// Checks one setting and stores it under its configuration key. Each value is stored after its
// checks have passed, so a failure leaves options as it was. The two commands may be lists and
// history_entries must be a number, so these are handled before the test that demands a text from
// all other keys.
common::Status set(Options& options, const std::string& key, const Json& value) {
  if (key == "status_command" || key == "apply_hook") {
    auto argv = command_of(value, key);
    if (!argv) return common::fail(argv.error());
    (key == "status_command" ? options.status_command : options.apply_hook) = *argv;
    return {};
  }
  if (key == "history_entries") {
    // 3.0 and true are refused, since neither is stored as an integer. A number above the long
    // long range turns negative in the conversion and fails the test against 1, so the later
    // conversion to size_t gets a value from 1 to kMaxHistoryEntries.
    if (!value.is_number_integer() || value.get<long long>() < 1 ||
        value.get<long long>() > static_cast<long long>(kMaxHistoryEntries)) {
      return common::fail("\"history_entries\" must be a whole number from 1 to " +
                          std::to_string(kMaxHistoryEntries));
    }
    options.history_entries = value.get<std::size_t>();
    return {};
  }
  if (!value.is_string()) return common::fail("\"" + key + "\" must be a text");
  const std::string text = value.get<std::string>();
  if (key == "native_feed") {
    options.native_feed = text;
    return {};
  }
  if (key == "user") {
    // The account is looked up here so that a mistyped name is reported with its setting, before
    // anything is derived from that account's home.
    if (!find_account(text)) return common::fail("\"user\" names no account of this host: " + text);
    options.user = text;
    return {};
  }
  // Path settings differ just in the member they fill, so the table maps each key to a pointer to
  // member. A new path setting needs a line here and, to be usable as an option, one in kFlags.
  static const std::map<std::string, fs::path Options::*> kPaths = {
      {"state_dir", &Options::state_dir},
      {"settings_file", &Options::settings_file},
      {"pid_file", &Options::pid_file},
      {"releases_dir", &Options::releases_dir},
      {"content", &Options::content}};
  const auto it = kPaths.find(key);
  if (it == kPaths.end()) return common::fail("Unknown setting \"" + key + "\"");
  // A relative path would depend on the directory the tool was started in. The test for the empty
  // text must precede front().
  if (text.empty() || text.front() != '/')
    return common::fail("\"" + key + "\" must be an absolute path");
  options.*(it->second) = text;
  return {};
}

// 1 << 20 is 1048576 bytes, the 1 MiB that the error text in read_config names; change both
// together.
constexpr off_t kMaxConfigBytes = 1 << 20;

// Through sudo the file decides what the tool runs and writes for the login user, so only root
// and the tool's own user may have made it: the empty text when it qualifies, else why not.
std::string unsafe_owner(const struct stat& info, const Invocation& invocation) {
  // Each reason is worded to follow "and " in read_config's refusal, as in "..., and its group may
  // write it".
  if (info.st_uid != 0 && info.st_uid != invocation.uid)
    return "it is owned by " + user_name(info.st_uid);
  if (info.st_mode & S_IWOTH) return "anyone may write it";
  if (info.st_mode & S_IWGRP) return "its group may write it";
  return {};
}

// Applies the file's settings to options. A missing file counts as success unless required is set,
// which parse_options does when --config named it. Settings before a faulty one have already been
// stored when this fails, so the caller must drop options on an error.
common::Status read_config(Options& options, const fs::path& path, bool required,
                           const Invocation& invocation) {
  const std::string name = "The configuration file " + path.string();
  // Non-blocking, so that a FIFO in its place cannot hold the tool before it answers.
  common::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    // Just a file that does not exist is excused. One that exists but cannot be opened, for
    // instance for lack of permission, is an error even at the default path.
    if (errno == ENOENT && !required) return {};
    return common::fail("Cannot read the configuration file " + path.string() + ": " +
                        std::strerror(errno));
  }
  // The checks look at the open descriptor, not at the path again, so they concern the same file
  // that is read below even if the path is replaced meanwhile.
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    return common::fail("Cannot read the configuration file " + path.string() + ": " +
                        std::strerror(errno));
  }
  // This must come before st_size is used, because the size describes the content of a regular
  // file but not that of a FIFO or device.
  if (!S_ISREG(info.st_mode)) return common::fail(name + " is not a regular file");
  if (invocation.through_sudo) {
    if (const std::string why = unsafe_owner(info, invocation); !why.empty()) {
      return common::fail(name +
                          " is refused: started through sudo, gui-session reads only a file "
                          "that root or " +
                          user_name(invocation.uid) + " owns and no one else may write, and " +
                          why);
    }
  }
  // Checked before the buffer is allocated, so the file's size cannot demand more than 1 MiB of
  // memory. A file of exactly 1048576 bytes still passes.
  if (info.st_size > kMaxConfigBytes) return common::fail(name + " is larger than 1 MiB");
  std::string text(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t got = 0;
  // read may return fewer bytes than asked, so the loop goes on from got. An interrupted call is
  // repeated, and an end of file before the expected size, when the file shrank after fstat, stops
  // the loop.
  while (got < text.size()) {
    const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      return common::fail("Cannot read the configuration file " + path.string() + ": " +
                          std::strerror(errno));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // Cuts off the zero bytes left over when the file ended early; the parser would otherwise see
  // them as content.
  text.resize(got);
  auto parsed = common::parse_bounded_or_why(text, /*comments=*/true);
  if (!parsed) {
    // nlohmann's text after its "[json.exception.parse_error.101] parse error " head: where
    // and what, the place first, since the console shows the start of a long text.
    std::string what = parsed.error().text;
    if (const auto at = what.find(" at line "); at != std::string::npos) {
      what.erase(0, at + 1);
    } else if (const auto tag = what.find("] "); tag != std::string::npos) {
      what = "(" + what.substr(tag + 2) + ")";
    } else {
      what = "(" + what + ")";
    }
    return common::fail(name + " is not valid JSON " + what);
  }
  const Json& config = *parsed;
  // A valid document such as [] or 3 has no keys to take settings from, so it is refused before
  // items() is walked.
  if (!config.is_object()) return common::fail(name + " does not hold a JSON object");
  for (const auto& [key, value] : config.items()) {
    if (auto done = set(options, key, value); !done) {
      return common::fail(name + ": " + done.error());
    }
  }
  return {};
}

}  // namespace

std::string usage() {
  return R"(Usage: gui-session [OPTION]...
       gui-session [OPTION]... COMMAND [--json]
The host's menu session for the Vantelo console. Without a command it reads one JSON request
per line on standard input and writes one JSON response per line on standard output until its
input ends. A command answers an operator instead, in plain text or, with --json, in JSON.

Commands:
  history                every Apply kept, newest first: number, time, who, result and what
                         changed against the entry before
  show N                 the settings of entry N and how they differ from what is applied now
  restore N              make entry N's settings the draft that every console shows, ready to
                         Apply; the draft it replaces is kept in the history first
  status                 the game server, the draft against what is applied, the last Apply
                         and the consoles seen in the last 10 minutes

Options:
  --json                 (commands) answer in JSON
  --apply                (restore) also apply the restored settings, as a console's Apply
  --config FILE          JSON configuration file (default: gui-session.json beside the
                         program, when it exists); command-line options win over it
  --state-dir DIR        the shared session state (default: ~/.local/state/gui-session)
  --settings-file FILE   the game settings file that Apply writes
                         (default: game-settings.json in the state directory)
  --status-command PROG  the game server runs while PROG exits with status 0
  --pid-file FILE        or: the game server runs while the process in FILE lives
  --apply-hook PROG      run after Apply with the settings file's path as argument;
                         a failure keeps the applied revision and shows its output
  --releases DIR         UI bundles (make-ui-bundle pack output, *.json) offered to consoles
  --native-feed URL      the console release feed address answered to "native_feed"
  --content FILE         the content file (default: content.json beside the program, else
                         the build tree's)
  --user NAME            started as root, run as this account (its home holds the default
                         state directory)
  --help                 this text
  --version              the tool's version

Started through sudo, gui-session takes no option but --help, --version, --json and --apply.
)";
}

// Options are gathered in a first pass and applied after the file has been read, because the
// file's path may itself come from any position in the arguments. With a repeated option the last
// one counts: a later --config replaces the path, and later values overwrite earlier ones in set.
common::Result<Options> parse_options(const std::vector<std::string>& args,
                                      const fs::path& default_config,
                                      const Invocation& invocation) {
  // Each of these changes what the tool runs, reads or writes.
  static const std::map<std::string, std::string> kFlags = {{"--state-dir", "state_dir"},
                                                            {"--settings-file", "settings_file"},
                                                            {"--status-command", "status_command"},
                                                            {"--pid-file", "pid_file"},
                                                            {"--apply-hook", "apply_hook"},
                                                            {"--releases", "releases_dir"},
                                                            {"--native-feed", "native_feed"},
                                                            {"--content", "content"},
                                                            {"--user", "user"}};
  // Members that neither the file nor an option sets keep the defaults of Options; an empty path
  // marks a setting as not given.
  Options options;
  fs::path config = default_config;
  bool config_given = false;
  struct Given {
    std::string flag, key, value;
  };
  std::vector<Given> given;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Help and version return at once, before the configuration file is read, so they work even
    // when that file is broken. Defaults such as state_dir are not filled in then. A faulty
    // argument standing before them is still reported first.
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      return options;
    }
    if (arg == "--version") {
      options.version = true;
      return options;
    }
    const bool known = arg == "--config" || kFlags.contains(arg);
    if (!known) return common::fail("Unknown option " + arg + " (see --help)");
    // This comes after the returns for help and version, which thus stay usable through sudo, and
    // before --config is handled, so the path stays default_config.
    if (invocation.through_sudo) {
      return common::fail("Option " + arg +
                          " is refused: gui-session was started through sudo (by " +
                          invocation.sudo_user + "), and then takes its settings only from " +
                          default_config.string());
    }
    if (i + 1 >= args.size()) return common::fail("Option " + arg + " needs a value");
    // The next argument is taken as the value whatever it looks like, even when it begins with a
    // dash. The increment keeps the loop from reading it as an option.
    const std::string& value = args[++i];
    if (arg == "--config") {
      config = value;
      config_given = true;
    } else {
      // The flag is kept beside its key for the error text: a relative --releases value gives
      // Option --releases: "releases_dir" must be an absolute path.
      given.push_back({arg, kFlags.at(arg), value});
    }
  }
  // The file must be applied before the given options, since the later call of set wins.
  if (auto read = read_config(options, config, config_given, invocation); !read) {
    return common::fail(read.error());
  }
  for (const Given& option : given) {
    // The value is wrapped as a JSON text, so a command given as an option is a single program
    // path; arguments for it can be given just in the file.
    if (auto done = set(options, option.key, Json(option.value)); !done) {
      return common::fail("Option " + option.flag + ": " + done.error());
    }
  }
  // set refuses empty paths, so an empty state_dir here means that neither the file nor an option
  // gave one. This waits until both are applied because options.user, which may come from either,
  // decides whose home is used.
  if (options.state_dir.empty()) {
    std::string home = invocation.home;
    // Root works as the tool's account (see become()), in its state.
    if (invocation.uid == 0 && !options.user.empty()) {
      if (const auto account = find_account(options.user)) home = account->home;
    }
    // A relative home would make the state directory depend on where the tool was started. With
    // the home /home/ann the result is /home/ann/.local/state/gui-session.
    if (home.empty() || home.front() != '/') {
      return common::fail("No state directory: give --state-dir or state_dir (no home directory)");
    }
    options.state_dir = fs::path(home) / ".local/state/gui-session";
  }
  // This must follow the step above, as the default lies inside the final state directory.
  if (options.settings_file.empty())
    options.settings_file = options.state_dir / "game-settings.json";
  return options;
}

}  // namespace host
