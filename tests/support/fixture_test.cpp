// The sshd fixture itself: the real ssh client reaches it through SshClientDir, the command
// arrives as sshd received it, and the real sudo form runs the installed gui-session as kollum.
#include <gtest/gtest.h>

#include "tests/support/fake_ssh.hpp"
#include "tests/support/ssh_test.hpp"
#include "tools/local_sshd/ssh_server.hpp"

namespace test_support {
namespace {

// Both the command sent and the text expected back from logins(). With -n sudo fails instead of
// asking for a password, which a login without a terminal could not answer.
constexpr const char* kSudoCommand =
    "sudo -n -H -u kollum -- /home/kollum/Vantelo/tools/gui-session";

using SshFixture = SshServerTest;

// Covers the whole chain with no forced tool: login as yrn, sudo to kollum, then the installed
// script. The output of id -un shows the user after sudo's switch, while logins() shows who
// authenticated.
TEST_F(SshFixture, RealSudoFormRunsTheInstalledToolAsKollum) {
  SshServer server;
  TempDir tools;
  install_gui_session(write_script(tools.path(), "whoami-tool", "id -un"));
  SshClientDir client(server, "fixture-host");

  auto result = run_program({client.ssh_program().string(), "-T", "-o", "BatchMode=yes",
                             "yrn@fixture-host", kSudoCommand});
  EXPECT_EQ(result.exit_code, 0) << result.output << server.log();
  EXPECT_EQ(result.output, "kollum\n");
  const auto logins = server.logins();
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].user, "yrn");
  EXPECT_EQ(logins[0].command, kSudoCommand);
}

// Servers side by side: the sudo form reaches the tool each one serves, also after the
// machine's tool was installed again, and a server serving none reaches the machine's.
TEST_F(SshFixture, RealSudoFormReachesTheToolItsServerServes) {
  // Declared before the servers and so destroyed after them: the scripts exist for as long as a
  // server may run them.
  TempDir tools;
  SshServer first;
  SshServer second;
  SshServer plain;
  first.serve_gui_session(write_script(tools.path(), "first-tool", "echo first $(id -un)"));
  second.serve_gui_session(write_script(tools.path(), "second-tool", "echo second $(id -un)"));
  // Installed after both serve calls on purpose: if this install displaced a tool served by first
  // or second, that server would print "machine" below.
  install_gui_session(write_script(tools.path(), "machine-tool", "echo machine $(id -un)"));

  // The cases hold references, so the loop checks the logs of the very servers set up above.
  const struct {
    SshServer& server;
    std::string expected;
  } cases[] = {{first, "first kollum\n"}, {second, "second kollum\n"}, {plain, "machine kollum\n"}};
  for (const auto& c : cases) {
    SshClientDir client(c.server, "fixture-host");
    auto result = run_program({client.ssh_program().string(), "-T", "-o", "BatchMode=yes",
                               "yrn@fixture-host", kSudoCommand});
    EXPECT_EQ(result.output, c.expected) << c.server.log();
    // Each case expects exactly one login on its own server, which shows that the client did not
    // end up at a neighbour.
    ASSERT_EQ(c.server.logins().size(), 1u);
    EXPECT_EQ(c.server.logins()[0].command, kSudoCommand);
  }
}

// The tool set on the server runs in place of whatever the client asks for, yet the log keeps the
// client's text. The login is kollum's own, so id -un gives kollum without sudo.
TEST_F(SshFixture, ToolReplacesTheCommandAndRsaHostKeyIsAvailable) {
  SshServer server({.host_keys = {HostKeyType::kEd25519, HostKeyType::kRsa}});
  server.set_tool(write_script(server.dir(), "hello-tool", "echo hello from $(id -un)"));
  SshClientDir client(server, "fixture-host");

  auto result = run_program({client.ssh_program().string(), "-T", "-o", "BatchMode=yes",
                             "kollum@fixture-host", "anything at all"});
  EXPECT_EQ(result.output, "hello from kollum\n") << server.log();
  ASSERT_EQ(server.logins().size(), 1u);
  EXPECT_EQ(server.logins()[0].command, "anything at all");
  EXPECT_EQ(server.fingerprint(HostKeyType::kRsa).substr(0, 7), "SHA256:");
  EXPECT_NE(server.fingerprint(HostKeyType::kRsa), server.fingerprint(HostKeyType::kEd25519));
  EXPECT_TRUE(server.wait_for_log("Accepted publickey for kollum"));
}

TEST_F(SshFixture, UsersLogInWithTheTestPassword) {
  SshServer server;
  server.set_tool(write_script(server.dir(), "hello-tool", "echo hello"));
  SshClientDir client(server, "fixture-host");
  // Only root, which runs ssh here, may read the password.
  const auto askpass = server.dir() / "askpass";
  write_file(askpass, "#!/bin/sh\nprintf '%s\\n' " + shell_quote(test_user_password()) + "\n",
             0700);

  auto result = run_program({"env", "SSH_ASKPASS=" + askpass.string(), "SSH_ASKPASS_REQUIRE=force",
                             "DISPLAY=none", client.ssh_program().string(), "-T", "-o",
                             "PubkeyAuthentication=no", "-o", "PreferredAuthentications=password",
                             "yrn@fixture-host", "x"});
  EXPECT_EQ(result.output, "hello\n") << server.log();
  EXPECT_TRUE(server.wait_for_log("Accepted password for yrn"));
}

// ssh checks the host key before it authenticates, so a refusal must leave no login, no "Accepted"
// line and no output from the tool.
TEST_F(SshFixture, UnknownHostKeyIsRefusedWithoutLogin) {
  SshServer server;
  server.set_tool(write_script(server.dir(), "never-tool", "echo should not run"));
  SshClientDir client(server, "fixture-host", /*known_host=*/false);

  auto result = run_program({client.ssh_program().string(), "-T", "-o", "BatchMode=yes", "-o",
                             "StrictHostKeyChecking=yes", "yrn@fixture-host", "x"});
  EXPECT_NE(result.exit_code, 0);
  EXPECT_EQ(result.output.find("should not run"), std::string::npos);
  EXPECT_TRUE(server.logins().empty());
  EXPECT_EQ(server.log().find("Accepted"), std::string::npos);
}

TEST(FakeSsh, RecordsArgumentsAndRequests) {
  FakeSsh fake({R"(reply:{"ok":true}\n)"});
  auto result = run_program(
      {"sh", "-c",
       R"(printf '{"op":1}\n' | )" + shell_quote(fake.program().string()) + " -T 'two words'"});
  EXPECT_EQ(result.output, "{\"ok\":true}\n");
  EXPECT_EQ(fake.requests(), "{\"op\":1}\n");
  EXPECT_EQ(fake.arguments(), (std::vector<std::string>{"-T", "two words"}));
}

}  // namespace
}  // namespace test_support
