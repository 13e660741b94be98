/*
 * Builds one Options value from defaults, a JSON configuration file and command-line flags. File
 * entries and flags both go through `set` under the same setting names, so a value meets the same
 * checks wherever it came from. The flags are first only collected, because --config decides which
 * file is read, and are applied after the file so that they win. Defaults for the state directory
 * and the settings file come last, the second built from the first. The first failure ends the
 * work and its text is returned.
 */
#include "host/options.hpp"

#include <fstream>
#include <iterator>
#include <map>

#include "common/json.hpp"

namespace host {

namespace fs = std::filesystem;
using common::Json;

namespace {

// A program given as one path or, in the configuration file, as a list of arguments.
common::Result<std::vector<std::string>> command_of(const Json& value, const std::string& key) {
  std::vector<std::string> argv;
  // A text becomes a single argument and is not split at blanks: "/bin/check -q" names one program
  // with a blank in its path. Arguments need the list form.
  if (value.is_string()) argv.push_back(value.get<std::string>());
  else if (value.is_array()) {
    for (const Json& arg : value) {
      if (!arg.is_string()) return common::fail("\"" + key + "\" must hold texts only");
      argv.push_back(arg.get<std::string>());
    }
  } else {
    return common::fail("\"" + key + "\" must be a text or a list of texts");
  }
  // The order of the tests matters: front() is only reached once the list, and then the text, is
  // known not to be empty. Later arguments may be empty or relative.
  if (argv.empty() || argv.front().empty() || argv.front().front() != '/') {
    return common::fail("\"" + key + "\" must start with an absolute program path");
  }
  return argv;
}

// Stores one setting, or fails and leaves `options` as it was. Commands are handled first because
// they alone may be lists.
common::Status set(Options& options, const std::string& key, const Json& value) {
  if (key == "status_command" || key == "apply_hook") {
    auto argv = command_of(value, key);
    if (!argv) return common::fail(argv.error());
    (key == "status_command" ? options.status_command : options.apply_hook) = *argv;
    return {};
  }
  if (!value.is_string()) return common::fail("\"" + key + "\" must be a text");
  const std::string text = value.get<std::string>();
  if (key == "native_feed") {
    options.native_feed = text;
    return {};
  }
  static const std::map<std::string, fs::path Options::*> kPaths = {
      {"state_dir", &Options::state_dir},       {"settings_file", &Options::settings_file},
      {"pid_file", &Options::pid_file},         {"releases_dir", &Options::releases_dir},
      {"content", &Options::content}};
  const auto it = kPaths.find(key);
  if (it == kPaths.end()) return common::fail("Unknown setting \"" + key + "\"");
  // An empty path is refused too, so "" cannot be used to ask for a default.
  if (text.empty() || text.front() != '/') return common::fail("\"" + key + "\" must be an absolute path");
  options.*(it->second) = text;
  return {};
}

// `required` separates a file the user named, which must open, from the default one, whose absence
// leaves `options` untouched and counts as success.
common::Status read_config(Options& options, const fs::path& path, bool required) {
  std::ifstream in(path);
  if (!in) {
    return required ? common::fail("Cannot read the configuration file " + path.string())
                    : common::Status{};
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // With exceptions turned off, malformed text gives a discarded value, which the next test
  // catches. An empty file fails there as well.
  const Json config = Json::parse(text, nullptr, false, /*ignore_comments=*/true);
  if (config.is_discarded() || !config.is_object()) {
    return common::fail("The configuration file " + path.string() + " is not a JSON object");
  }
  for (const auto& [key, value] : config.items()) {
    if (auto done = set(options, key, value); !done) {
      return common::fail(path.string() + ": " + done.error());
    }
  }
  return {};
}

}  // namespace

std::string usage() {
  return R"(Usage: gui-session [OPTION]...
The host's menu session for the Vantelo console: reads one JSON request per line on standard
input and writes one JSON response per line on standard output until its input ends.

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
  --help                 this text
)";
}

common::Result<Options> parse_options(const std::vector<std::string>& args,
                                      const fs::path& default_config, const std::string& home) {
  // Maps flags to configuration keys. A new setting needs an entry here, handling in `set` and a
  // line in the usage text.
  static const std::map<std::string, std::string> kFlags = {
      {"--state-dir", "state_dir"},   {"--settings-file", "settings_file"},
      {"--status-command", "status_command"}, {"--pid-file", "pid_file"},
      {"--apply-hook", "apply_hook"}, {"--releases", "releases_dir"},
      {"--native-feed", "native_feed"}, {"--content", "content"}};
  Options options;
  fs::path config = default_config;
  bool config_given = false;
  std::vector<std::pair<std::string, std::string>> given;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      // Returns before any file is read, so help works even with a broken configuration. An
      // unknown option earlier on the line still fails first.
      options.help = true;
      return options;
    }
    const bool known = arg == "--config" || kFlags.contains(arg);
    if (!known) return common::fail("Unknown option " + arg + " (see --help)");
    if (i + 1 >= args.size()) return common::fail("Option " + arg + " needs a value");
    // The next argument is the value whatever it looks like: "--config --help" names a file called
    // "--help".
    const std::string& value = args[++i];
    if (arg == "--config") {
      config = value;
      config_given = true;
    } else {
      given.emplace_back(kFlags.at(arg), value);
    }
  }
  if (auto read = read_config(options, config, config_given); !read) return common::fail(read.error());
  for (const auto& [key, value] : given) {
    // Applied in the order given, so the last of a repeated flag wins. The value is always a JSON
    // text, so a command given here has no arguments.
    if (auto done = set(options, key, Json(value)); !done) return common::fail(done.error());
  }
  // The home directory matters only when neither source named a state directory.
  if (options.state_dir.empty()) {
    if (home.empty() || home.front() != '/') {
      return common::fail("No state directory: give --state-dir (HOME is not set)");
    }
    options.state_dir = fs::path(home) / ".local/state/gui-session";
  }
  if (options.settings_file.empty()) options.settings_file = options.state_dir / "game-settings.json";
  return options;
}

}  // namespace host
