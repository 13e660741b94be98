// vantelo-console --check against a real sshd, with the host set up right and wrong in each way
// a user meets: the program runs as in a terminal without a display, through the system ssh.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/terminal_text.hpp"
#include "control/client.hpp"
#include "control/sudoers_rule.hpp"
#include "tests/shell/cli.hpp"
#include "tests/shell/real_tool.hpp"
#include "tests/support/ssh_test.hpp"

namespace shell {
namespace {

namespace fs = std::filesystem;
using namespace test_support;
using testing::CliRun;
using testing::run_cli;
using testing::serve_real_tool;
using testing::writable_state_dir;

const std::string kHost = "game-b";

CliRun check(const SshClientDir& client) {
  return run_cli({"--check", "--host", kHost}, client.bin_dir().string());
}

// The steps up to `failed` passed, `failed` failed with `what`, and the run says so.
void expect_failed_at(const CliRun& run, const std::string& passed_up_to, const std::string& failed,
                      const std::string& what) {
  EXPECT_EQ(run.status, 1) << run.output << run.error;
  EXPECT_NE(run.output.find("ok    " + passed_up_to + "\nFAIL  " + failed + ": " + what),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("The console cannot connect to " + kHost + "."), std::string::npos)
      << run.output;
}

bool says(std::string_view output, const std::string& text) {
  return output.find(text) != std::string_view::npos;
}
bool says(const CliRun& run, const std::string& text) { return says(run.output, text); }

class ConnectionCheck : public SshServerTest {};

TEST_F(ConnectionCheck, ReportsTheToolsContentAndServerWhenAllIsWell) {
  SshServer server;
  serve_real_tool(server, R"({"state_dir": ")" + writable_state_dir(server) + R"("})");
  SshClientDir client(server, kHost);
  const auto run = check(client);
  EXPECT_EQ(run.status, 0) << run.output << run.error << server.log();
  // The check ran exactly the console's command line.
  const auto logins = server.logins();
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].user, "yrn");
  EXPECT_EQ(logins[0].command, control::kSudoToolCommand);
  EXPECT_TRUE(says(run, "ok    start " + std::string(control::kToolCommand) +
                            "\n"
                            "ok    ask gui-session for a snapshot: content "))
      << run.output;
  EXPECT_TRUE(says(run, ", the game server is stopped\n")) << run.output;
  EXPECT_TRUE(says(run, "The console can connect to " + kHost + ".")) << run.output;
  EXPECT_EQ(run.error, "");
}

TEST_F(ConnectionCheck, NamesAnUnknownOrChangedHostKeyAndHowToCompareIt) {
  SshServer server;
  server.set_tool(write_echo_tool(server.dir()));
  {
    SshClientDir client(server, kHost, /*known_host=*/false);
    const auto run = check(client);
    expect_failed_at(run, "reach the SSH server " + kHost, "know the host's key",
                     "ssh does not know the host's key");
    EXPECT_TRUE(says(run, "No ED25519 host key is known for")) << run.output;
    EXPECT_TRUE(says(run, "ssh-keygen -lf /etc/ssh/ssh_host_ed25519_key.pub")) << run.output;
    EXPECT_TRUE(says(run, "    ssh yrn@" + kHost + " true\n")) << run.output;
    EXPECT_TRUE(says(run, "--    log in as yrn with a key or the agent (not reached)"));
  }
  {
    // The known hosts hold another key for the server's address.
    run_checked({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f",
                 (server.dir() / "other_host_key").string()});
    std::string other = read_file(server.dir() / "other_host_key.pub");
    other = other.substr(0, other.find(' ', other.find(' ') + 1));
    SshClientDir client(
        server, kHost,
        SshClientOptions{.known_hosts =
                             "[127.0.0.1]:" + std::to_string(server.port()) + " " + other + "\n"});
    const auto run = check(client);
    expect_failed_at(run, "reach the SSH server " + kHost, "know the host's key",
                     "the host shows another key than the one your known hosts hold for it");
    // ssh's own lines carry the fingerprint to compare and the command that removes the old key.
    EXPECT_TRUE(says(run, server.fingerprint(HostKeyType::kEd25519))) << run.output;
    EXPECT_TRUE(says(run, "ssh-keygen -f")) << run.output;
  }
  EXPECT_TRUE(server.logins().empty());
}

TEST_F(ConnectionCheck, NamesAKeyTheHostDoesNotAccept) {
  SshServer server;
  server.set_tool(write_echo_tool(server.dir()));
  // A key of the client's own that the server has never seen.
  TempDir keys("console-keys");
  const fs::path stranger = keys.path() / "id_ed25519";
  run_checked({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", stranger.string()});
  SshClientDir client(server, kHost, SshClientOptions{.identity = stranger});
  const auto run = check(client);
  expect_failed_at(run, "know the host's key", "log in as yrn with a key or the agent",
                   "the host accepted none of the keys ssh offered for yrn");
  EXPECT_TRUE(says(run, "Permission denied (publickey")) << run.output;
  EXPECT_TRUE(says(run, "BatchMode=yes")) << run.output;
  EXPECT_TRUE(says(run, "ssh-copy-id yrn@" + kHost)) << run.output;
  EXPECT_TRUE(server.logins().empty());
}

TEST_F(ConnectionCheck, NamesAMissingSudoRuleAndShowsTheRuleItNeeds) {
  // The host's sudo rules without the one for the tool.
  const std::string sudoers = "/etc/sudoers.d/vantelo-console-tests";
  // A rule for another program ends the same way: sudo -n asks for the password first.
  for (const std::string rules : {"", "yrn ALL=(kollum) NOPASSWD: /bin/true\n"}) {
    SshServer server({.replaced_paths = {{sudoers, rules}}});
    SshClientDir client(server, kHost);
    const auto run = check(client);
    expect_failed_at(run, "log in as yrn with a key or the agent",
                     "sudo to kollum without a password",
                     "sudo on the host asks yrn for a password");
    EXPECT_TRUE(says(run, "  | sudo: a password is required\n")) << run.output;
    EXPECT_TRUE(says(run, "\n    " + std::string(control::kSudoersRule) + "\n")) << run.output;
  }
}

TEST_F(ConnectionCheck, NamesAToolThatIsNotInstalled) {
  SshServer server(
      {.replaced_paths = {{fs::path(control::kToolCommand).parent_path().string(), std::nullopt}}});
  SshClientDir client(server, kHost);
  const auto run = check(client);
  expect_failed_at(run, "sudo to kollum without a password",
                   "start " + std::string(control::kToolCommand),
                   "nothing is installed at " + std::string(control::kToolCommand));
  EXPECT_TRUE(says(run, "/usr/lib/vantelo-gui-session/gui-session")) << run.output;
}

TEST_F(ConnectionCheck, GivesTheToolsOwnReasonWhenItCannotStart) {
  SshServer server;
  serve_real_tool(server, "{ \"state_dir\": ");
  SshClientDir client(server, kHost);
  const auto run = check(client);
  expect_failed_at(run, "sudo to kollum without a password",
                   "start " + std::string(control::kToolCommand), "gui-session refuses to start: ");
  // The reason is the tool's own, whichever way it tells it (answers or error output); it
  // names the file.
  EXPECT_TRUE(says(run, "refuses to start: ") &&
              says(run.output.substr(run.output.find("refuses to start: ")),
                   (server.dir() / "gui-session.json").string()))
      << run.output;
  EXPECT_TRUE(says(run, "/etc/vantelo-gui-session/gui-session.json")) << run.output;
}

// Whether `output` holds anything that escaping for a terminal would change, line feeds aside:
// a control byte or character of any kind.
bool has_control_bytes(std::string output) {
  std::erase(output, '\n');
  return common::escape_for_terminal(output) != output;
}

// A host whose error output, answers and snapshot carry terminal commands (the clipboard
// write of OSC 52, a window title, clear screen, a C1 CSI): --check shows them, escaped.
TEST_F(ConnectionCheck, ShowsTheHostsBytesEscapedNeverAsTerminalCommands) {
  SshServer server;
  const std::string long_line(300, 'w');
  server.set_tool(
      write_script(
          server.dir(), "hostile-tool",
          "printf '\\033]52;c;ZXZpbA==\\007\\033]0;owned\\007\\033[2J\\302\\2331m\\n' >&2\n"
          "printf '" +
              long_line +
              "\\n' >&2\n"
              "read line\n"
              "printf '{\"ok\":false,\"error\":\"no\\\\u001b[8mhidden\\\\u009b\"}\\n'\n")
          .string());
  SshClientDir client(server, kHost);
  const auto failed = check(client);
  EXPECT_EQ(failed.status, 1) << failed.output;
  EXPECT_FALSE(has_control_bytes(failed.output)) << failed.output;
  EXPECT_TRUE(says(failed, "gui-session answered with an error: no\\x1b[8mhidden\\x9b"))
      << failed.output;
  EXPECT_TRUE(says(failed, "  | \\x1b]52;c;ZXZpbA==\\x07\\x1b]0;owned\\x07\\x1b[2J\\x9b1m\n"))
      << failed.output;
  // A long line is folded, and nothing of it is lost.
  EXPECT_TRUE(says(failed, "  | " + std::string(120, 'w') + "\n  |   " + std::string(120, 'w') +
                               "\n  |   " + std::string(60, 'w') + "\n"))
      << failed.output;

  server.set_tool(write_script(server.dir(), "hostile-snapshot",
                               "read line\n"
                               "printf '{\"ok\":true,\"value\":{\"content\":"
                               "\"v1\\\\u001b]0;owned\\\\u0007\\\\u202e\",\"running\":true}}\\n'\n")
                      .string());
  const auto connected = check(client);
  EXPECT_EQ(connected.status, 0) << connected.output;
  EXPECT_FALSE(has_control_bytes(connected.output)) << connected.output;
  EXPECT_TRUE(says(connected, "content v1\\x1b]0;owned\\x07\\u202e, the game server runs"))
      << connected.output;
}

}  // namespace
}  // namespace shell
