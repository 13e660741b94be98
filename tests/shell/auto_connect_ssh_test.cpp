// auto_connect of the product's command table through the real system ssh to a real sshd.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "control/client.hpp"
#include "shell/commands.hpp"
#include "tests/shell/harness.hpp"
#include "tools/local_sshd/ssh_server.hpp"

namespace shell {
namespace {

using common::Json;
using namespace test_support;

// The ssh processes this test process has started and not yet reaped (workers start them, so
// every thread's children count).
std::set<pid_t> ssh_children() {
  std::set<pid_t> found;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream children(task.path() / "children");
    for (pid_t child; children >> child;) {
      std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
      std::string name;
      if (std::getline(comm, name) && name == "ssh") found.insert(child);
    }
  }
  return found;
}

TEST(AutoConnectOverSsh, ReplacesTheLinkOnlyOnceTheNewSnapshotAnswered) {
  if (const auto reason = SshServer::unavailable_reason(); !reason.empty()) GTEST_SKIP() << reason;
  SshServer server;
  server.set_tool(write_echo_tool(server.dir()));
  const std::string host(control::ClientOptions::default_host());
  SshClientDir trusting(server, host);
  SshClientDir distrusting(server, host, /*known_host=*/false);
  testing::Bridge bridge(make_command_table());
  const Json snapshot = {{"op", "snapshot"}};

  std::set<pid_t> first;
  {
    ScopedPath path(ScopedPath::prepended(trusting.bin_dir()));
    const auto connected = bridge.call("auto_connect");
    ASSERT_TRUE(connected) << connected.error() << "\n" << server.log();
    ASSERT_EQ(*connected, snapshot);
    first = ssh_children();
    ASSERT_EQ(first.size(), 1u);
  }
  {
    // The new link fails its snapshot: it is discarded, the old ssh stays and keeps serving.
    ScopedPath path(ScopedPath::prepended(distrusting.bin_dir()));
    EXPECT_FALSE(bridge.call("auto_connect").has_value());
    EXPECT_EQ(ssh_children(), first);
    EXPECT_EQ(bridge.call("request", {{"value", {{"op", "session"}}}}), (Json{{"op", "session"}}));
  }
  {
    ScopedPath path(ScopedPath::prepended(trusting.bin_dir()));
    ASSERT_EQ(bridge.call("auto_connect"), snapshot) << server.log();
    // The replaced link is discarded on a pool thread, a moment after the answer.
    EXPECT_TRUE(eventually([&] { return process_state(*first.begin()) == 0; }))
        << "the old ssh was not killed and reaped";
    const std::set<pid_t> second = ssh_children();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second, first);
    EXPECT_EQ(bridge.call("request", {{"value", 7}}), Json(7));

    EXPECT_EQ(bridge.call("disconnect"), Json(nullptr));
    EXPECT_TRUE(eventually([&] { return ssh_children().empty(); }));
    EXPECT_EQ(process_state(*second.begin()), 0);
    EXPECT_EQ(bridge.call("request", {{"value", 7}}),
              common::Result<Json>(common::fail("Not connected")));
  }
}

}  // namespace
}  // namespace shell
