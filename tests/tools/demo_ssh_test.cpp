// demo-ssh, the demo's stand-in for ssh: only the console's own command line starts the local
// gui-session; any other is refused with ssh's failure status, and nothing in it runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "control/client.hpp"
#include "tools/local_sshd/process.hpp"

namespace {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;

// Each test has a fresh directory with two witnesses: `state` appears in it when the gui-session
// tool runs with this configuration, and `marker` appears when a command smuggled into the
// arguments runs. The refusal tests rely on both being absent.
class DemoSshTest : public ::testing::Test {
 protected:
  test_support::TempDir dir{"demo-ssh-test"};
  fs::path config = dir.path() / "gui-session.json";
  fs::path marker = dir.path() / "ran";

  void SetUp() override {
    test_support::write_file(config,
                             R"({"state_dir": ")" + (dir.path() / "state").string() + R"("})");
  }

  // demo-ssh with these ssh arguments, one snapshot request on its input.
  test_support::ProgramOutput run(const Arguments& ssh_arguments) const {
    // demo-ssh takes the program to start and its configuration first; what follows is the command
    // line it judges as ssh would receive it.
    Arguments args{DEMO_SSH_PROGRAM, GUI_SESSION_PROGRAM, config.string()};
    args.insert(args.end(), ssh_arguments.begin(), ssh_arguments.end());
    return test_support::run_program(args, "{\"op\":\"snapshot\"}\n");
  }

  // Built by the client's own function, so a change to the console's command line reaches these
  // tests by itself.
  static Arguments console_arguments() {
    return control::client_arguments(control::ClientOptions::default_host());
  }
};

TEST_F(DemoSshTest, TheConsolesCommandLineStartsTheLocalTool) {
  const test_support::ProgramOutput result = run(console_arguments());
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_TRUE(result.output.starts_with(R"({"ok":true,"value":{)")) << result.output;
  EXPECT_TRUE(fs::exists(dir.path() / "state" / "session.json"))
      << "the tool did not run with the demo's configuration";
}

TEST_F(DemoSshTest, RefusesEveryOtherCommandLine) {
  // Quoted so that the path stays one word if a shell gets to run the command.
  const std::string touch = "touch " + test_support::shell_quote(marker.string());
  // Each change starts from a fresh copy of the accepted command line, so a refusal is due to that
  // change alone.
  const auto changed = [](const std::function<void(Arguments&)>& change) {
    Arguments args = console_arguments();
    change(args);
    return args;
  };
  // The console's arguments end with the login target [11] and the remote command [12].
  const struct {
    // Shown in the trace when a case fails. For the "another user" case, substr(4) relies on a
    // user part of four characters including the @, as in "yrn@".
    const char* what;
    Arguments args;
  } cases[] = {
      {"no arguments", {}},
      {"another host", changed([](Arguments& a) { a[11] = "yrn@elsewhere.example"; })},
      {"another user", changed([](Arguments& a) { a[11] = "kollum@" + a[11].substr(4); })},
      {"a command appended to the remote command",
       changed([&](Arguments& a) { a[12] += "; " + touch; })},
      {"another remote command", changed([&](Arguments& a) { a[12] = touch; })},
      {"the remote command split into words", changed([](Arguments& a) {
         // The stream copies the text before pop_back removes it. Real ssh joins such words with
         // spaces into the same remote command, yet this form must be refused too.
         std::istringstream words(a.back());
         a.pop_back();
         for (std::string word; words >> word;) a.push_back(word);
       })},
      {"an option that runs a command", changed([&](Arguments& a) {
         // ssh runs a ProxyCommand on the local machine, so here `marker` would give away an
         // option that was honoured.
         a.insert(a.begin() + 1, {"-o", "ProxyCommand=" + touch});
       })},
      {"an extra argument at the end", changed([&](Arguments& a) { a.push_back(touch); })},
      {"an option missing", changed([](Arguments& a) { a.erase(a.begin()); })},
      {"options in another order", changed([](Arguments& a) { std::swap(a[2], a[4]); })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const test_support::ProgramOutput result = run(c.args);
    EXPECT_EQ(result.exit_code, 255);
    // A snapshot reply would contain "ok", as the accepted command line shows.
    EXPECT_EQ(result.output.find("\"ok\""), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("demo ssh: refusing"), std::string::npos) << result.output;
    EXPECT_FALSE(fs::exists(marker));
    // One directory serves all the cases, so whatever an earlier case left behind would also fail
    // the later ones.
    EXPECT_FALSE(fs::exists(dir.path() / "state")) << "the tool ran";
  }
}

// The command line is the accepted one and only the tool's path is wrong, so the failure comes
// from starting the tool and not from a refusal.
TEST_F(DemoSshTest, AToolThatCannotStartFailsLikeSsh) {
  Arguments args{DEMO_SSH_PROGRAM, (dir.path() / "missing").string(), config.string()};
  const Arguments ssh = console_arguments();
  args.insert(args.end(), ssh.begin(), ssh.end());
  const test_support::ProgramOutput result = test_support::run_program(args);
  EXPECT_EQ(result.exit_code, 255);
  EXPECT_NE(result.output.find("cannot start"), std::string::npos) << result.output;
}

}  // namespace
