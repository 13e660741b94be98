// The console's command line: what it reads, what it refuses, and the program run in a terminal
// without a display (--help, --version, refusals, and --check where no SSH server is needed).
#include "shell/command_line.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "control/client.hpp"
#include "shell/page_files.hpp"
#include "tests/shell/cli.hpp"
#include "tools/local_sshd/process.hpp"
#include "tools/local_sshd/ssh_server.hpp"

namespace shell {
namespace {

using namespace test_support;
using testing::run_cli;

// Builds an argv as main receives it: the program name in front, one writable pointer per argument
// and a closing null. For parse({"--check"}) that is argc 2 with "vantelo-console", "--check",
// null. The pointers lead into `args`, which this function owns, so they end with the call.
std::variant<RunOptions, ExitNow> parse(std::vector<std::string> args) {
  args.insert(args.begin(), "vantelo-console");
  std::vector<char*> argv;
  argv.reserve(args.size());
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return parse_command_line(static_cast<int>(args.size()), argv.data());
}

const std::string kDefaultHost(control::ClientOptions::default_host());

// host_given tells a named host from the default, which `host` alone cannot: with no arguments it
// is false while host already holds the default. The last row shows that the colons and the "%" of
// an IPv6 address with a zone are accepted.
TEST(CommandLine, ReadsTheHostAndTheCheck) {
  struct Case {
    std::vector<std::string> args;
    std::string host;
    bool host_given;
    bool check;
  };
  const Case cases[] = {
      {{}, kDefaultHost, false, false},
      {{"--host", "game-b"}, "game-b", true, false},
      {{"--host=10.0.0.7", "--check"}, "10.0.0.7", true, true},
      {{"--check"}, kDefaultHost, false, true},
      {{"--host", "fe80::1%eth0"}, "fe80::1%eth0", true, false},
  };
  for (const auto& c : cases) {
    const auto parsed = parse(c.args);
    // get_if gives null when the line was refused, and ASSERT_NE then leaves the test before the
    // pointer is used. The streamed std::get<ExitNow> is evaluated on that failure alone; on a
    // parsed line it would throw, as the variant holds RunOptions.
    const auto* options = std::get_if<RunOptions>(&parsed);
    ASSERT_NE(options, nullptr) << ::testing::PrintToString(c.args) << ": "
                                << std::get<ExitNow>(parsed).error;
    EXPECT_EQ(options->host, c.host);
    EXPECT_EQ(options->host_given, c.host_given);
    EXPECT_EQ(options->check, c.check);
  }
}

// A sweep's hosts come from the arguments first and then from the file, in their order and with
// repeats kept. The default host stands in when neither is given, and 8 is the number of jobs
// without --jobs.
TEST(CommandLine, ReadsTheHostsOfAStatusSweep) {
  TempDir dir("console-hosts");
  const std::string file = (dir.path() / "hosts.txt").string();
  // Seven lines that yield three names. The comments, the empty line and the line holding a lone
  // carriage return are skipped. "  game-c\t# the third" loses its indent and the comment behind
  // it, and "game-a\r" loses its carriage return.
  write_file(file, "# the fleet\n\n  game-c\t# the third\n\r\ngame-a\r\n#game-x\n10.0.0.9\n");
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> hosts;
    std::size_t jobs;
    bool json;
  };
  // In the third row the host stands before --status and still counts as one of its hosts. In the
  // fourth the file's three names are added behind game-b.
  const Case cases[] = {
      {{"--status"}, {kDefaultHost}, 8, false},
      {{"--status", "game-b", "game-a", "game-b"}, {"game-b", "game-a", "game-b"}, 8, false},
      {{"game-b", "--status", "--jobs=2", "--json"}, {"game-b"}, 2, true},
      {{"--status", "game-b", "--hosts", file},
       {"game-b", "game-c", "game-a", "10.0.0.9"},
       8,
       false},
      {{"--hosts=" + file, "--status", "--jobs", "100"},
       {"game-c", "game-a", "10.0.0.9"},
       100,
       false},
  };
  for (const auto& c : cases) {
    const auto parsed = parse(c.args);
    const auto* options = std::get_if<RunOptions>(&parsed);
    ASSERT_NE(options, nullptr) << ::testing::PrintToString(c.args) << ": "
                                << std::get<ExitNow>(parsed).error;
    EXPECT_TRUE(options->status);
    EXPECT_FALSE(options->check);
    EXPECT_EQ(options->status_hosts, c.hosts) << ::testing::PrintToString(c.args);
    EXPECT_EQ(options->jobs, c.jobs);
    EXPECT_EQ(options->json, c.json);
  }
  // No --status means no sweep: an empty command line still parses, as a run with status false.
  const auto window = parse({});
  ASSERT_TRUE(std::holds_alternative<RunOptions>(window));
  EXPECT_FALSE(std::get<RunOptions>(window).status);
}

// The scene's mode reaches the page through its start address; "auto" is the page's default.
TEST(CommandLine, ReadsHowTheSceneMoves) {
  struct Case {
    std::vector<std::string> args;
    SceneMode scene;
    std::string uri;
  };
  const Case cases[] = {
      {{}, SceneMode::kAuto, "vantelo://localhost/index.html"},
      {{"--scene=auto"}, SceneMode::kAuto, "vantelo://localhost/index.html"},
      {{"--scene", "full"}, SceneMode::kFull, "vantelo://localhost/index.html?scene=full"},
      {{"--scene=still", "--host", "game-b"},
       SceneMode::kStill,
       "vantelo://localhost/index.html?scene=still"},
      {{"--scene=off"}, SceneMode::kOff, "vantelo://localhost/index.html?scene=off"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse(c.args);
    const auto* options = std::get_if<RunOptions>(&parsed);
    ASSERT_NE(options, nullptr) << ::testing::PrintToString(c.args);
    EXPECT_EQ(options->scene, c.scene) << ::testing::PrintToString(c.args);
    EXPECT_EQ(start_uri(options->scene), c.uri);
    // The address must pass is_page_uri with its query too, or the program's own start address
    // would not count as a page address.
    EXPECT_TRUE(is_page_uri(start_uri(options->scene)));
  }
}

// The second argument of start_uri says whether a GPU paints; left out, as in the test above, it
// behaves like true. False adds paint=software, behind "?" when the scene is auto and behind "&"
// when a scene parameter precedes it.
TEST(CommandLine, TellsThePageWhenItIsPaintedWithoutAGpu) {
  EXPECT_EQ(start_uri(SceneMode::kAuto, false), "vantelo://localhost/index.html?paint=software");
  EXPECT_EQ(start_uri(SceneMode::kStill, false),
            "vantelo://localhost/index.html?scene=still&paint=software");
  EXPECT_EQ(start_uri(SceneMode::kOff, true), "vantelo://localhost/index.html?scene=off");
  EXPECT_TRUE(is_page_uri(start_uri(SceneMode::kFull, false)));
}

TEST(CommandLine, ReadsWhichNotificationsAreSent) {
  const std::pair<std::vector<std::string>, NotifyLevel> cases[] = {
      {{}, NotifyLevel::kAll},
      {{"--notify=all"}, NotifyLevel::kAll},
      {{"--notify", "stops"}, NotifyLevel::kStops},
      {{"--notify=none", "--scene=still"}, NotifyLevel::kNone},
  };
  for (const auto& [args, level] : cases) {
    const auto parsed = parse(args);
    const auto* options = std::get_if<RunOptions>(&parsed);
    ASSERT_NE(options, nullptr) << ::testing::PrintToString(args);
    EXPECT_EQ(options->notify, level) << ::testing::PrintToString(args);
  }
}

// A refusal is an ExitNow with status 2, nothing for standard output, and an error that holds the
// program's name, the reason and a pointer to --help. `says` is a fragment of that error, so
// wording around it may change without touching the rows.
TEST(CommandLine, RefusesWithStatusTwoAndSaysWhy) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // The tab in "game\tb" must come back as the four visible characters \x09, not as the raw byte.
  // The two rows with /nonexistent/hosts differ: without --status the option itself is refused,
  // with it the file is tried and the system's reason is given.
  const Case cases[] = {
      {{"--host", ""}, "cannot use \"\" as the host: it is empty"},
      {{"--host=-oProxyCommand=touch /tmp/x"},
       "begins with \"-\", which ssh would read as an option"},
      {{"--host", "game b"}, "a space or a control character"},
      {{"--host", "game\tb"}, R"(cannot use "game\x09b")"},
      {{"--host", "game\nb"}, "a space or a control character"},
      {{"--host", "root@game"}, "always logs in as yrn"},
      {{"--host", "game;reboot"}, "contains \";\""},
      {{"--host", "$(reboot)"}, "contains \"$\""},
      {{"--host"}, "Missing argument for --host"},
      {{"--hots", "game"}, "Unknown option --hots"},
      {{"game"}, "unexpected argument \"game\""},
      {{"--scene=fast"}, "--scene takes auto, full, still or off, not \"fast\""},
      {{"--scene", "Off"}, "not \"Off\""},
      {{"--scene="}, "not \"\""},
      {{"--scene"}, "Missing argument for --scene"},
      {{"--notify=some"}, "--notify takes all, stops or none, not \"some\""},
      {{"--notify", "None"}, "not \"None\""},
      {{"--notify"}, "Missing argument for --notify"},
      {{"--status", "game;reboot"}, R"(cannot use "game;reboot" as a host: it contains ";")"},
      {{"--status", "root@game"}, "always logs in as yrn"},
      {{"--status", "--host", "game-a"}, "--status takes its hosts as arguments"},
      {{"--status", "--check"}, "--check and --status cannot be combined"},
      {{"--status", "--jobs=0"}, "--jobs takes a number of 1 or more, not 0"},
      {{"--status", "--jobs=-3"}, "not -3"},
      {{"--status", "--jobs=many"}, "--jobs"},
      {{"--jobs=2"}, "--jobs is for --status"},
      {{"--json", "--check"}, "--json is for --status"},
      {{"--hosts", "/nonexistent/hosts"}, "--hosts is for --status"},
      {{"--status", "--hosts", "/nonexistent/hosts"},
       "cannot read the hosts file \"/nonexistent/hosts\": No such file or directory"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse(c.args);
    const auto* exit = std::get_if<ExitNow>(&parsed);
    ASSERT_NE(exit, nullptr) << ::testing::PrintToString(c.args);
    EXPECT_EQ(exit->status, 2) << ::testing::PrintToString(c.args);
    EXPECT_TRUE(exit->output.empty());
    EXPECT_NE(exit->error.find("vantelo-console: "), std::string::npos) << exit->error;
    EXPECT_NE(exit->error.find(c.says), std::string::npos) << exit->error;
    EXPECT_NE(exit->error.find("--help"), std::string::npos) << exit->error;
  }
}

// A hosts file is read as the arguments are: a bad name in it refuses the whole sweep, saying
// where it is, and so does a file that names no host.
TEST(CommandLine, RefusesAHostsFileWithABadNameOrNone) {
  TempDir dir("console-hosts");
  const std::string file = (dir.path() / "hosts.txt").string();
  const std::pair<std::string, std::string> cases[] = {
      {"game-a\n-oProxyCommand=x\n", " line 2: cannot use \"-oProxyCommand=x\" as a host"},
      {"game-a\ngame b\n", " line 2: cannot use \"game b\" as a host: it contains a space"},
      {"game-a\n\x1b]0;x\n", R"( line 2: cannot use "\x1b]0;x" as a host)"},
      {"# nothing\n\n", "names no host"},
  };
  for (const auto& [text, says] : cases) {
    write_file(file, text);
    const auto parsed = parse({"--status", "--hosts", file});
    const auto* exit = std::get_if<ExitNow>(&parsed);
    ASSERT_NE(exit, nullptr) << text;
    EXPECT_EQ(exit->status, 2);
    EXPECT_NE(exit->error.find(says), std::string::npos) << exit->error;
  }
}

// Help is answered even when the rest would be refused: "-x" begins with a dash and would not pass
// as a host. Its position does not matter, as --check before it shows.
TEST(CommandLine, HelpAndVersionWinOverEverythingElse) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"-h"}, {"--check", "--help"}, {"--help", "--host", "-x"}}) {
    const auto parsed = parse(args);
    ASSERT_TRUE(std::holds_alternative<ExitNow>(parsed)) << ::testing::PrintToString(args);
    EXPECT_EQ(std::get<ExitNow>(parsed).status, 0);
    EXPECT_EQ(std::get<ExitNow>(parsed).output, help_text());
  }
  const auto version = parse({"--version", "--host", "game"});
  ASSERT_TRUE(std::holds_alternative<ExitNow>(version));
  EXPECT_EQ(std::get<ExitNow>(version).output, "vantelo-console 0.1.0\n");
}

TEST(ProgramWithoutDisplay, AnswersHelpAndVersionAndRefusesBadHosts) {
  const auto version = run_cli({"--version"});
  EXPECT_EQ(version.status, 0) << version.error;
  EXPECT_EQ(version.output, "vantelo-console 0.1.0\n");

  const auto help = run_cli({"--help"});
  EXPECT_EQ(help.status, 0) << help.error;
  EXPECT_EQ(help.output, help_text());
  for (const char* option : {"--host=NAME", "--check", "--status", "--hosts=FILE", "--jobs=N",
                             "--json", "--scene=MODE", "--notify=WHICH", "--version", "--help"}) {
    EXPECT_NE(help.output.find(option), std::string::npos) << option;
  }

  // Refused before anything else: no window is tried (without a display that would say
  // "Unable to run …") and no ssh is started.
  const auto refused = run_cli({"--host", "-oProxyCommand=x", "--check"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.output, "");
  EXPECT_NE(refused.error.find("ssh would read as an option"), std::string::npos) << refused.error;
}

// Without a display the console says which display it tried, or that there is none, and what
// runs without one.
TEST(ProgramWithoutDisplay, NamesTheDisplayAndWhatRunsWithoutOne) {
  // Status 1 stands for a run that failed, in contrast to the 2 of a refused command line.
  const auto none = run_cli({});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.error.find("Unable to run Derevir Adavedu: there is no display (neither DISPLAY "
                            "nor WAYLAND_DISPLAY is set)"),
            std::string::npos)
      << none.error;
  // run_cli unsets DISPLAY, so this run starts its own child with a display number that is
  // expected to have no server, and joins standard error to the output that read_to_end collects.
  Child absent(
      {"sh", "-c", "exec env -u WAYLAND_DISPLAY DISPLAY=:4242 " + shell_quote(CONSOLE_PROGRAM)},
      {.errors_to_output = true});
  const std::string tried = absent.read_to_end();
  EXPECT_EQ(absent.wait(), 1) << tried;
  EXPECT_NE(tried.find("the X display :4242 could not be opened"), std::string::npos) << tried;
  for (const std::string& said : {none.error, tried}) {
    EXPECT_NE(said.find("--check"), std::string::npos) << said;
    EXPECT_NE(said.find("`make demo`"), std::string::npos) << said;
  }
}

TEST(ProgramWithoutDisplay, ChecksNameTheMissingSshClientAndAClosedPort) {
  // The directory serves both runs: as a PATH without any ssh in the first, and in the second as
  // the place of the ssh configuration and, under bin, of a script named ssh.
  TempDir dir("console-check");
  // No ssh: a PATH with nothing on it.
  Child empty_path({"sh", "-c",
                    "exec env -u DISPLAY PATH=" + shell_quote(dir.path().string()) + " " +
                        shell_quote(CONSOLE_PROGRAM) + " --check --host game-a"},
                   {.errors_to_output = true});
  const std::string no_ssh = empty_path.read_to_end();
  EXPECT_EQ(empty_path.wait(), 1) << no_ssh;
  EXPECT_NE(no_ssh.find("FAIL  start the ssh client: Cannot start existing SSH client: "),
            std::string::npos)
      << no_ssh;
  EXPECT_NE(no_ssh.find("sudo apt install openssh-client"), std::string::npos) << no_ssh;

  // A port where nothing listens: an ssh configuration maps the name there.
  const auto bin = dir.path() / "bin";
  std::filesystem::create_directories(bin);
  write_file(dir.path() / "config", "Host game-a\n  HostName 127.0.0.1\n  Port 1\n");
  write_script(bin, "ssh",
               "exec /usr/bin/ssh -F " + shell_quote((dir.path() / "config").string()) + " \"$@\"");
  const auto closed = run_cli({"--check", "--host", "game-a"}, bin.string());
  // The report goes on after the failure: the step before it is "ok", the failed one is "FAIL"
  // with its reason, and a later one is listed with "--" as not reached.
  EXPECT_EQ(closed.status, 1) << closed.output;
  EXPECT_NE(closed.output.find("ok    start the ssh client\n"
                               "FAIL  reach the SSH server game-a: nothing accepts connections"),
            std::string::npos)
      << closed.output;
  EXPECT_NE(closed.output.find("Connection refused"), std::string::npos) << closed.output;
  EXPECT_NE(closed.output.find("--    know the host's key (not reached)"), std::string::npos);
  EXPECT_NE(closed.output.find("The console cannot connect to game-a."), std::string::npos);
}

}  // namespace
}  // namespace shell
