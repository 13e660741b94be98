// The Endpoint password never goes back to the allocator readable, and lives no longer than
// connection set-up: a release hook looks at a watched password buffer at the moment it is
// released, and the live heap is searched while the connect command exchanges its snapshot.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <thread>

#include "control/direct.hpp"
#include "shell/commands.hpp"
#include "tests/shell/harness.hpp"
#include "tests/support/release_hook.hpp"
#include "tools/local_sshd/ssh_server.hpp"

namespace {

struct Watch {
  std::atomic<const char*> buffer{nullptr};
  std::size_t bytes = 0;
  std::atomic<int> released{0};
  std::atomic<bool> zeroed{false};
};
Watch watch;

void inspect_release(void* pointer, std::size_t) {
  if (pointer == nullptr || pointer != watch.buffer.load()) return;
  const auto* bytes = static_cast<const char*>(pointer);
  watch.zeroed = std::all_of(bytes, bytes + watch.bytes, [](char b) { return b == 0; });
  watch.buffer = nullptr;
  watch.released.fetch_add(1);
}

// Watches a heap-held password (longer than the in-object buffer of std::string).
void watch_password(const control::Endpoint& endpoint) {
  ASSERT_GT(endpoint.password.capacity(), 15U);
  watch.bytes = endpoint.password.capacity() + 1;
  watch.released = 0;
  watch.zeroed = false;
  watch.buffer = endpoint.password.data();
  test_support::set_release_hook(inspect_release);
}

control::Endpoint endpoint_with(std::string host, std::uint16_t port, std::string password) {
  return {std::move(host), port, "yrn", "SHA256:x", std::move(password), ""};
}

TEST(EndpointWipe, HeapPasswordIsZeroWhenConnectReleasesIt) {
  const control::Resolver nothing = [](const std::string&, std::uint16_t) {
    return control::Result<std::vector<control::SocketAddress>>{};
  };
  struct Case {
    const char* name;
    std::string host;
    std::uint16_t port;
    const char* error;
  };
  const Case cases[] = {
      {"address check", "", 22, "Invalid SSH address"},
      {"unreachable", "somewhere", 22, "SSH server is unreachable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    control::Endpoint endpoint = endpoint_with(c.host, c.port, std::string(40, 's'));
    watch_password(endpoint);
    const auto link = control::connect(std::move(endpoint), nothing);
    ASSERT_FALSE(link.has_value());
    EXPECT_EQ(link.error(), c.error);
    EXPECT_EQ(watch.released.load(), 1);
    EXPECT_TRUE(watch.zeroed.load());
  }
}

TEST(EndpointWipe, HeapPasswordIsZeroOnEveryPathThroughAServer) {
  using test_support::SshServer;
  if (auto why = SshServer::unavailable_reason(); !why.empty()) GTEST_SKIP() << why;
  SshServer server;
  server.set_tool(test_support::write_echo_tool(server.dir()).string());
  const std::string phrase = "a passphrase long enough for the heap";
  const auto locked_key = server.add_client_key("locked", "ed25519", phrase);
  const std::string pinned = server.fingerprint(test_support::HostKeyType::kEd25519);
  const std::string& password = test_support::test_user_password();

  struct Case {
    const char* name;
    std::string fingerprint;
    std::string password;
    std::string key_path;
    bool logs_in;
  };
  const Case cases[] = {
      {"host key changed", "SHA256:x", password, "", false},
      {"wrong password", pinned, password + "-wrong", "", false},
      {"password", pinned, password, "", true},
      {"wrong passphrase", pinned, phrase + "-wrong", locked_key.string(), false},
      {"passphrase", pinned, phrase, locked_key.string(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    control::Endpoint endpoint{"127.0.0.1",   server.port(), "kollum",
                               c.fingerprint, c.password,    c.key_path};
    watch_password(endpoint);
    const auto link = control::connect(std::move(endpoint));
    EXPECT_EQ(link.has_value(), c.logs_in) << (link ? "" : link.error());
    EXPECT_EQ(watch.released.load(), 1);
    EXPECT_TRUE(watch.zeroed.load());
  }
}

// JSON text of a string with every character escaped, so that the text holds none of its bytes.
std::string escaped_json_string(std::string_view text) {
  std::string out = "\"";
  char unit[8];
  for (const char c : text) {
    std::snprintf(unit, sizeof unit, "\\u%04x", static_cast<unsigned char>(c));
    out += unit;
  }
  return out + "\"";
}

TEST(EndpointWipe, TheConnectCommandHoldsNoPasswordWhileTheSnapshotIsExchanged) {
  using test_support::SshServer;
  if (auto why = SshServer::unavailable_reason(); !why.empty()) GTEST_SKIP() << why;
  SshServer server;
  // Not a std::string: the test's own copy must not sit on the heap it searches.
  static constexpr char phrase[] = "the passphrase that must not linger";
  const auto locked_key = server.add_client_key("locked", "ed25519", phrase);
  // The tool holds back its answer to the snapshot until the test has looked at the heap.
  test_support::TempDir signals("console-wipe");
  std::filesystem::permissions(signals.path(), std::filesystem::perms::all);
  const std::string arrived = (signals.path() / "arrived").string();
  const std::string answer = (signals.path() / "answer").string();
  server.set_tool(test_support::write_script(
                      server.dir(), "held-tool",
                      "read line; touch " + test_support::shell_quote(arrived) + "; while [ ! -e " +
                          test_support::shell_quote(answer) +
                          " ]; do sleep 0.05; done; echo '{\"ok\":true,\"value\":\"held\"}'; "
                          "cat >/dev/null")
                      .string());

  shell::CommandTable table;
  shell::register_direct_commands(table, "127.0.0.1");
  shell::testing::Bridge bridge(std::move(table));
  const std::string message =
      R"({"cmd":"connect","args":{"endpoint":{"host":"127.0.0.1","port":)" +
      std::to_string(server.port()) + R"(,"username":"kollum","fingerprint":")" +
      server.fingerprint(test_support::HostKeyType::kEd25519) + R"(","password":)" +
      escaped_json_string(phrase) + R"(,"key_path":")" + locked_key.string() + R"("}}})";
  ASSERT_EQ(message.find(phrase), std::string::npos);

  common::Result<common::Json> connected = common::fail("not answered");
  std::thread page([&] { connected = bridge.send(message); });
  const bool exchanging = test_support::eventually([&] { return std::filesystem::exists(arrived); },
                                                   std::chrono::seconds(60));
  const bool held = test_support::live_heap_holds(phrase);
  test_support::write_file(answer, "");
  page.join();
  ASSERT_TRUE(exchanging) << (connected ? "" : connected.error()) << server.log();
  EXPECT_FALSE(held) << "the password was still on the heap during the snapshot exchange";
  EXPECT_EQ(connected, common::Json("held"));
}

// A short password sits inside the record; moving the record leaves a copy of those bytes in
// the moved-from std::string, so both records must wipe on destruction.
TEST(EndpointWipe, ShortPasswordLeavesNoTraceInTheRecordOrItsMovedFromShell) {
  constexpr std::string_view secret = "hunter2";
  for (const bool moved : {false, true}) {
    SCOPED_TRACE(moved ? "moved from" : "destroyed");
    alignas(control::Endpoint) unsigned char storage[sizeof(control::Endpoint)];
    auto* record = new (storage) control::Endpoint("h", 22, "u", "f", std::string(secret), "");
    if (moved) {
      control::Endpoint taker(std::move(*record));
      EXPECT_EQ(taker.password, secret);
    }
    record->~Endpoint();
    const std::string_view left(reinterpret_cast<const char*>(storage), sizeof storage);
    EXPECT_EQ(left.find(secret), std::string_view::npos);
  }
}

TEST(EndpointWipe, MoveAssignmentWipesThePasswordItReplaces) {
  control::Endpoint target = endpoint_with("a", 22, std::string(40, 't'));
  watch_password(target);
  target = endpoint_with("b", 22, std::string(40, 'u'));
  // libstdc++ may hand the replaced buffer to the source instead of freeing it right away;
  // it is released when the temporary goes, and must be zero either way.
  EXPECT_EQ(watch.released.load(), 1);
  EXPECT_TRUE(watch.zeroed.load());
  EXPECT_EQ(target.password, std::string(40, 'u'));
}

}  // namespace
