// The page's connect and probe commands through the command table and dispatcher, against a
// real sshd: argument checks, the snapshot before install, and the slot kept on failure.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "shell/commands.hpp"
#include "tests/shell/harness.hpp"
#include "tests/support/fake_ssh.hpp"
#include "tools/local_sshd/process.hpp"
#include "tools/local_sshd/ssh_server.hpp"

namespace {

using common::Json;
using shell::testing::Bridge;
using test_support::HostKeyType;
using test_support::SshServer;

// The commands of a console whose own host (the one auto_connect logs in to) is `own_host`.
shell::CommandTable direct_table(std::string own_host = "127.0.0.1") {
  shell::CommandTable table;
  shell::register_link_commands(table, [] {
    return common::Result<std::unique_ptr<control::Link>>(common::fail("no client here"));
  });
  shell::register_direct_commands(table, std::move(own_host));
  return table;
}

// Counts the opens of the files it watches (inotify IN_OPEN), whoever opens them.
class OpenWatch {
 public:
  explicit OpenWatch(const std::vector<std::filesystem::path>& files)
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    for (const auto& file : files) {
      EXPECT_GE(inotify_add_watch(fd_, file.c_str(), IN_OPEN), 0) << file;
    }
  }
  ~OpenWatch() { close(fd_); }
  int opens() const {
    alignas(inotify_event) char buffer[4096];
    int count = 0;
    for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        count += (event->mask & IN_OPEN) != 0 ? 1 : 0;
        at += sizeof(inotify_event) + event->len;
      }
    }
    return count;
  }

 private:
  int fd_;
};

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

// A page may probe and log in to its own host only, and only with a key file of the user's
// own that it names directly: everything else is refused before a connection is opened or the
// file is touched.
TEST_F(DirectCommands, AnotherServerOrAnotherFileIsRefusedBeforeAnythingOpens) {
  const std::string pinned = server_->fingerprint(HostKeyType::kEd25519);
  const std::filesystem::path key = server_->client_key();
  const auto dir = server_->dir();
  std::filesystem::create_symlink(key, dir / "key-link");
  std::filesystem::copy_file(key, dir / "key-of-nobody");
  ASSERT_EQ(chown((dir / "key-of-nobody").c_str(), 65534, 65534), 0);
  ASSERT_EQ(mkfifo((dir / "key-fifo").c_str(), 0600), 0);
  OpenWatch watch({key, dir / "key-of-nobody", dir / "key-fifo"});

  // This console's own host is another address, so the sshd here is another server.
  Bridge elsewhere(direct_table("127.0.0.2"));
  const std::string refused = "Direct SSH only reaches 127.0.0.2, this console's host";
  // A malformed address is refused as ever, before the question of where it leads.
  EXPECT_EQ(elsewhere.call("probe", {{"host", std::string(254, 'a')}, {"port", server_->port()}}),
            rejected("Invalid SSH address"));
  EXPECT_EQ(elsewhere.call("probe", {{"host", "127.0.0.2"}, {"port", 0}}),
            rejected("Invalid SSH address"));
  for (const char* host : {"127.0.0.1", "localhost", "127.1"}) {
    Json e = endpoint(pinned);
    e["host"] = host;
    EXPECT_EQ(elsewhere.call("probe", {{"host", host}, {"port", server_->port()}}),
              rejected(refused))
        << host;
    EXPECT_EQ(elsewhere.call("connect", {{"endpoint", e}}), rejected(refused)) << host;
  }
  for (const auto& path : {dir / "key-link", dir / "key-of-nobody", dir / "key-fifo", dir}) {
    Json e = endpoint(pinned);
    e["key_path"] = path.string();
    EXPECT_EQ(bridge_.call("connect", {{"endpoint", e}}),
              rejected("SSH key file refused: it must be a regular file of your own, not a link"))
        << path;
  }
  EXPECT_EQ(watch.opens(), 0) << "a refused key file was opened";
  EXPECT_EQ(server_->log().find("Connection from"), std::string::npos) << server_->log();

  // The own host, by its name or an address it resolves to, with the user's own key file.
  Bridge by_name(direct_table("localhost"));
  EXPECT_EQ(by_name.call("probe", {{"host", "127.0.0.1"}, {"port", server_->port()}}),
            Json(pinned));
  EXPECT_EQ(by_name.call("connect", {{"endpoint", endpoint(pinned)}}), (Json{{"op", "snapshot"}}));
  EXPECT_GE(watch.opens(), 1) << "the key file named directly is read";
}

TEST_F(DirectCommands, FailedConnectKeepsTheLinkInUse) {
  const std::string pinned = server_->fingerprint(HostKeyType::kEd25519);
  ASSERT_TRUE(bridge_.call("connect", {{"endpoint", endpoint(pinned)}}).has_value());

  EXPECT_EQ(bridge_.call("connect", {{"endpoint", endpoint("SHA256:other")}}),
            rejected("SSH host key changed. No credentials were sent."));
  // A tool that fails the snapshot: the new session is discarded, not installed.
  server_->set_tool(test_support::write_script(server_->dir(), "busy-tool",
                                               R"(read line; echo '{"ok":false,"error":"busy"}')")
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
