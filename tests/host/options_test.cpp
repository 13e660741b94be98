// gui-session's settings: what the configuration file and the command line may set, the text
// of every refusal (it is what the console shows), and what a tool started through sudo
// refuses to take from the login user.
#include "host/main/options.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tools/local_sshd/process.hpp"

namespace {

namespace fs = std::filesystem;

// Runs host::parse_options on argument lists, configuration files written to a temporary directory
// and hand-built Invocation values, then compares the resulting options or the error text.
// direct() and through_sudo() supply the two kinds of start, and both carry the effective uid, so
// a file the test writes belongs to the tool's user unless a case changes that. refusal() reduces
// a result to one string so that tables can compare texts. The last test instead fills the
// Invocation from the real environment through host::current_invocation().
host::Invocation direct() {
  return {.through_sudo = false, .sudo_user = "", .uid = ::geteuid(), .home = "/home/op"};
}
// The user name here is the one expected later inside the refusal texts.
host::Invocation through_sudo() {
  return {.through_sudo = true, .sudo_user = "yrn", .uid = ::geteuid(), .home = "/home/kollum"};
}

// The error of parse_options, or "(accepted)".
std::string refusal(const std::vector<std::string>& args, const fs::path& config,
                    const host::Invocation& invocation) {
  auto options = host::parse_options(args, config, invocation);
  // The marker for success makes an unexpected acceptance show up as a readable mismatch, and
  // error() is read only when there are no options.
  return options ? "(accepted)" : options.error();
}

TEST(Options, FileAndCommandLineSetEverySettingAndTheCommandLineWins) {
  test_support::TempDir dir("gui-session-options");
  const fs::path config = dir.path() / "gui-session.json";
  test_support::write_file(config, R"({
    // comments are allowed
    "state_dir": "/srv/state",
    "status_command": ["/usr/bin/systemctl", "is-active", "-q", "game"],
    "apply_hook": "/srv/hook",
    "releases_dir": "/srv/releases",
    "native_feed": "https://feed.example/feed.json"
  })");
  // One call covers three cases: --state-dir is also in the file, --pid-file is given only here,
  // and the other settings come only from the file.
  auto options = host::parse_options({"--state-dir", "/elsewhere", "--pid-file", "/run/game.pid"},
                                     config, direct());
  ASSERT_TRUE(options) << options.error();
  EXPECT_EQ(options->state_dir, "/elsewhere");
  // Nobody sets this one. It follows the state directory left after the command line has won: a
  // path built from the file's value would be /srv/state/game-settings.json.
  EXPECT_EQ(options->settings_file, "/elsewhere/game-settings.json");
  EXPECT_EQ(options->status_command,
            (std::vector<std::string>{"/usr/bin/systemctl", "is-active", "-q", "game"}));
  // A command given as a plain text becomes a list of one element.
  EXPECT_EQ(options->apply_hook, std::vector<std::string>{"/srv/hook"});
  EXPECT_EQ(options->pid_file, "/run/game.pid");
  EXPECT_EQ(options->releases_dir, "/srv/releases");
  EXPECT_EQ(options->native_feed, "https://feed.example/feed.json");

  // No file at the default place: the defaults, under the home directory.
  options = host::parse_options({}, dir.path() / "absent.json", direct());
  ASSERT_TRUE(options) << options.error();
  // The home of direct(), /home/op, followed by .local/state/gui-session.
  EXPECT_EQ(options->state_dir, "/home/op/.local/state/gui-session");
}

TEST(Options, EveryFaultNamesTheFileOrOptionAndWhatIsWrong) {
  test_support::TempDir dir("gui-session-options");
  const fs::path config = dir.path() / "gui-session.json";
  fs::create_directories(dir.path() / "a-directory");
  const struct {
    const char* file;  // the configuration file's text, or null for none
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {"{\n  \"state_dir\": \"/srv\",\n}",
       {},
       "The configuration file " + config.string() +
           " is not valid JSON at line 3, column 1: syntax error while parsing object key"},
      {"[\"state_dir\"]",
       {},
       "The configuration file " + config.string() + " does not hold a JSON object"},
      {R"({"state_dir": "relative/state"})",
       {},
       "The configuration file " + config.string() + ": \"state_dir\" must be an absolute path"},
      {R"({"status_command": ["true"]})",
       {},
       "The configuration file " + config.string() +
           ": \"status_command\" must start with an absolute program path"},
      {R"({"apply_hook": 7})",
       {},
       "The configuration file " + config.string() +
           ": \"apply_hook\" must be a text or a list of texts"},
      {R"({"stat_dir": "/srv"})",
       {},
       "The configuration file " + config.string() + ": Unknown setting \"stat_dir\""},
      {nullptr, {"--state-dir"}, "Option --state-dir needs a value"},
      {nullptr,
       {"--state-dir", "state"},
       "Option --state-dir: \"state_dir\" must be an absolute path"},
      {nullptr, {"--verbose"}, "Unknown option --verbose (see --help)"},
      {nullptr,
       {"--config", (dir.path() / "missing.json").string()},
       "Cannot read the configuration file " + (dir.path() / "missing.json").string() +
           ": No such file or directory"},
      {nullptr,
       {"--config", (dir.path() / "a-directory").string()},
       "The configuration file " + (dir.path() / "a-directory").string() +
           " is not a regular file"},
  };
  for (const auto& c : cases) {
    // Each case starts without the previous one's file, so a null text really means no file at the
    // default path. Removing an absent file is no error.
    fs::remove(config);
    if (c.file) test_support::write_file(config, c.file);
    const std::string got = refusal(c.args, config, direct());
    EXPECT_EQ(got.substr(0, c.error.size()), c.error) << (c.file ? c.file : "") << "\ngot: " << got;
  }
  fs::remove(config);
  // With no file, no option and an empty home, nothing is left to derive a state directory from.
  EXPECT_EQ(
      refusal({}, config, {.through_sudo = false, .sudo_user = "", .uid = ::geteuid(), .home = ""}),
      "No state directory: give --state-dir or state_dir (no home directory)");
}

TEST(Options, ThroughSudoNoOptionChangesWhatTheToolRunsReadsOrWrites) {
  test_support::TempDir dir("gui-session-options");
  const fs::path config = dir.path() / "gui-session.json";
  for (const char* option :
       {"--config", "--state-dir", "--settings-file", "--status-command", "--pid-file",
        "--apply-hook", "--releases", "--native-feed", "--content"}) {
    // The whole message is compared. The file at config was never created, so the refusal must not
    // depend on reading it.
    EXPECT_EQ(refusal({option, "/tmp/x"}, config, through_sudo()),
              std::string("Option ") + option +
                  " is refused: gui-session was started through sudo (by yrn), and then takes its "
                  "settings only from " +
                  config.string())
        << option;
    // Only the absence of a refusal is checked, because a direct start may still fail for another
    // reason, such as --config naming a missing file.
    EXPECT_EQ(
        refusal({option, "/tmp/x", "--state-dir", "/tmp/y"}, config, direct()).find("refused"),
        std::string::npos)
        << option << " is taken when started directly";
  }
  // These two set nothing, so they stay available through sudo.
  EXPECT_TRUE(host::parse_options({"--help"}, config, through_sudo()));
  const auto version = host::parse_options({"--version"}, config, through_sudo());
  ASSERT_TRUE(version);
  EXPECT_TRUE(version->version);
}

TEST(Options, ThroughSudoTheFileMustBeOwnedByRootOrTheToolsUserAndWritableByNoOneElse) {
  test_support::TempDir dir("gui-session-options");
  const fs::path config = dir.path() / "gui-session.json";
  test_support::write_file(config, R"({"status_command": "/srv/status"})");
  // The part shared by all refusals; the reason that differs is searched for separately.
  const std::string refused =
      "The configuration file " + config.string() +
      " is refused: started through sudo, gui-session reads only a file that root or ";
  // A file owned by someone else: as root, one given to nobody; otherwise ours, with the tool
  // taken to run as nobody.
  const uid_t nobody = 65534;
  // Reading by others is harmless to the rule: 0644 passes, while 0664 adds the group's write bit
  // and 0646 everyone's.
  const struct {
    mode_t mode;
    bool foreign_owner;
    std::string error;  // empty: accepted
  } cases[] = {
      {0644, false, ""},
      {0600, false, ""},
      {0664, false, "its group may write it"},
      {0646, false, "anyone may write it"},
      {0644, true, "it is owned by "},
  };
  for (const auto& c : cases) {
    // chmod sets the exact mode, which creating the file could not promise because of the umask.
    ASSERT_EQ(::chmod(config.c_str(), c.mode), 0);
    // A fresh copy for each case, so a uid changed below does not carry over.
    host::Invocation invocation = through_sudo();
    if (c.foreign_owner) {
      if (::geteuid() == 0) {
        ASSERT_EQ(::chown(config.c_str(), nobody, nobody), 0);
      } else {
        // Without root the file cannot be given away, so the expected user changes instead: the
        // file, still ours, then belongs neither to root nor to that user.
        invocation.uid = nobody;
      }
    }
    auto options = host::parse_options({}, config, invocation);
    if (c.error.empty()) {
      ASSERT_TRUE(options) << std::oct << c.mode << ": " << options.error();
      EXPECT_EQ(options->status_command, std::vector<std::string>{"/srv/status"});
    } else {
      ASSERT_FALSE(options) << std::oct << c.mode;
      EXPECT_EQ(options.error().substr(0, refused.size()), refused) << options.error();
      EXPECT_NE(options.error().find(c.error), std::string::npos) << options.error();
    }
    // Ownership goes back to root before the direct start below reads the file.
    if (c.foreign_owner && ::geteuid() == 0) {
      ASSERT_EQ(::chown(config.c_str(), 0, 0), 0);
    }
    // Started directly, the same file is read: its owner only matters for what sudo hands over.
    EXPECT_TRUE(host::parse_options({}, config, direct()));
  }
}

TEST(Options, ThroughSudoTheHomeComesFromThePasswordDatabase) {
  // The entry lives in storage that later password lookups may overwrite, so no other user may be
  // looked up before pw_dir is compared.
  const passwd* self = ::getpwuid(::geteuid());
  ASSERT_NE(self, nullptr);
  // Copied into a string because changing HOME below may invalidate the pointer getenv returned.
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::unsetenv("SUDO_UID");
  ::setenv("HOME", "/tmp/chosen-by-the-login-user", 1);
  ::setenv("SUDO_USER", "yrn", 1);
  // The environment is read at this call, so the variables must be set first. SUDO_UID is unset,
  // which shows that SUDO_USER alone marks a start through sudo.
  host::Invocation invocation = host::current_invocation();
  EXPECT_TRUE(invocation.through_sudo);
  EXPECT_EQ(invocation.sudo_user, "yrn");
  // The planted HOME must not appear here, or the login user could choose where the default state
  // directory lies.
  EXPECT_EQ(invocation.home, self->pw_dir);
  ::unsetenv("SUDO_USER");
  // With both sudo variables gone the same HOME is taken as it stands, so the earlier result came
  // from the sudo mark and not from the value.
  invocation = host::current_invocation();
  EXPECT_FALSE(invocation.through_sudo);
  EXPECT_EQ(invocation.home, "/tmp/chosen-by-the-login-user");
  ::setenv("HOME", home.c_str(), 1);
}

}  // namespace
