// The page's connect and probe commands through the command table and dispatcher, against a
// real sshd: argument checks, the snapshot before install, and the slot kept on failure.
#include <gtest/gtest.h>

#include "shell/commands.hpp"
#include "tests/shell/harness.hpp"
#include "tests/support/fake_ssh.hpp"
#include "tests/support/process.hpp"
#include "tests/support/ssh_server.hpp"

namespace {

using common::Json;
using shell::testing::Bridge;
using test_support::HostKeyType;
using test_support::SshServer;

shell::CommandTable direct_table() {
  shell::CommandTable table;
  shell::register_link_commands(table, [] {
    return common::Result<std::unique_ptr<control::Link>>(common::fail("no client here"));
  });
  shell::register_direct_commands(table);
  return table;
}

common::Result<Json> rejected(std::string text) { return common::fail(std::move(text)); }

class DirectCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = SshServer::unavailable_reason(); !why.empty()) GTEST_SKIP() << why;
    server_.emplace();
    // Answers every request with the request itself; the snapshot is {"op":"snapshot"}.
    server_->set_tool(test_support::write_echo_tool(server_->dir()).string());
  }

  Json endpoint(const std::string& fingerprint) const {
    return {{"host", "127.0.0.1"},  {"port", server_->port()},
            {"username", "kollum"}, {"fingerprint", fingerprint},
            {"password", ""},       {"key_path", server_->client_key().string()}};
  }

  std::optional<SshServer> server_;
  Bridge bridge_{direct_table()};
};

TEST_F(DirectCommands, ProbeThenConnectWithItsFingerprintInstallsTheLink) {
  const auto probed = bridge_.call("probe", {{"host", "127.0.0.1"}, {"port", server_->port()}});
  ASSERT_TRUE(probed.has_value()) << probed.error();
  EXPECT_EQ(*probed, server_->fingerprint(HostKeyType::kEd25519));

  EXPECT_EQ(bridge_.call("connect", {{"endpoint", endpoint(probed->get<std::string>())}}),
            (Json{{"op", "snapshot"}}));
  EXPECT_EQ(bridge_.call("request", {{"value", {{"op", "session"}}}}), (Json{{"op", "session"}}));
  EXPECT_EQ(server_->logins().size(), 1U);  // the request went over the connect's session
}

TEST_F(DirectCommands, FailedConnectKeepsTheLinkInUse) {
  const std::string pinned = server_->fingerprint(HostKeyType::kEd25519);
  ASSERT_TRUE(bridge_.call("connect", {{"endpoint", endpoint(pinned)}}).has_value());

  EXPECT_EQ(bridge_.call("connect", {{"endpoint", endpoint("SHA256:other")}}),
            rejected("SSH host key changed. No credentials were sent."));
  // A tool that fails the snapshot: the new session is discarded, not installed.
  server_->set_tool(
      test_support::write_script(server_->dir(), "busy-tool",
                                 "read line; echo '{\"ok\":false,\"error\":\"busy\"}'")
          .string());
  EXPECT_EQ(bridge_.call("connect", {{"endpoint", endpoint(pinned)}}), rejected("busy"));

  EXPECT_EQ(bridge_.call("request", {{"value", 5}}), Json(5));
  EXPECT_EQ(bridge_.call("disconnect"), Json(nullptr));
  EXPECT_EQ(bridge_.call("request", {{"value", 5}}), rejected("Not connected"));
}

// A server that keeps the connection open and answers nothing makes libssh2's polite close of
// a link wait out the 10 s SSH timeouts; neither disconnect (on the main thread) nor a
// connect that replaces the link may wait for that.
TEST_F(DirectCommands, DroppingTheLinkOfASilentServerHoldsUpNoCommand) {
  using namespace std::chrono_literals;
  SshServer other;
  other.set_tool(test_support::write_echo_tool(other.dir()).string());
  const auto connect_to = [&](const SshServer& server) {
    Json e = endpoint(server.fingerprint(HostKeyType::kEd25519));
    e["port"] = server.port();
    e["key_path"] = server.client_key().string();
    return bridge_.call("connect", {{"endpoint", std::move(e)}});
  };

  ASSERT_EQ(connect_to(*server_), (Json{{"op", "snapshot"}}));
  {
    test_support::Silenced silenced(server_->pid());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(connect_to(other), (Json{{"op", "snapshot"}}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 8s) << "the replaced link held connect";
  }
  {
    test_support::Silenced silenced(other.pid());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(bridge_.call("disconnect"), Json(nullptr));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << "disconnect waited for the close";
  }
}

TEST_F(DirectCommands, PoisonedSlotDiscardsTheNewLink) {
  try {
    (void)bridge_.state().link->with_lock(
        [](auto&) -> common::Status { throw std::runtime_error("holder failed"); });
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(bridge_.call("connect",
                         {{"endpoint", endpoint(server_->fingerprint(HostKeyType::kEd25519))}}),
            rejected("Connection lock failed"));
  EXPECT_TRUE(server_->wait_for_log("Received disconnect from 127.0.0.1")) << server_->log();
}

TEST_F(DirectCommands, MalformedArgumentsRejectBeforeAnyConnection) {
  const Json good = endpoint("SHA256:x");
  const auto without = [&](const char* member) {
    Json e = good;
    e.erase(member);
    return e;
  };
  const auto with = [&](const char* member, Json value) {
    Json e = good;
    e[member] = std::move(value);
    return e;
  };
  struct Case {
    const char* command;
    Json args;
  };
  const Case cases[] = {
      {"connect", Json::object()},
      {"connect", {{"endpoint", "127.0.0.1"}}},
      {"connect", {{"endpoint", without("key_path")}}},
      {"connect", {{"endpoint", without("fingerprint")}}},
      {"connect", {{"endpoint", with("port", 65536)}}},
      {"connect", {{"endpoint", with("port", -1)}}},
      {"connect", {{"endpoint", with("port", "22")}}},
      {"connect", {{"endpoint", with("port", 22.5)}}},
      {"connect", {{"endpoint", with("password", nullptr)}}},
      {"connect", {{"endpoint", with("username", 7)}}},
      {"probe", {{"host", "127.0.0.1"}}},
      {"probe", {{"host", "127.0.0.1"}, {"port", 70000}}},
      {"probe", {{"host", 127}, {"port", 22}}},
  };
  for (const Case& c : cases) {
    const auto answer = bridge_.call(c.command, c.args);
    ASSERT_FALSE(answer.has_value()) << c.args.dump();
    EXPECT_TRUE(answer.error().starts_with("invalid args `")) << answer.error();
  }
  EXPECT_EQ(server_->log().find("Connection from"), std::string::npos) << server_->log();
}

}  // namespace
