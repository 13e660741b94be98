// Link::Client through the real ssh client to a real sshd on 127.0.0.1.
#include <gtest/gtest.h>

#include "control/client.hpp"
#include "control/slot.hpp"
#include "tests/support/ssh_test.hpp"
#include "tools/local_sshd/ssh_server.hpp"

namespace control {
namespace {

using namespace std::chrono_literals;
using namespace test_support;

constexpr const char* kSudoCommand =
    "sudo -n -H -u kollum -- /home/kollum/Vantelo/tools/gui-session";

class ClientOverSsh : public SshServerTest {
 protected:
  // The link as auto_connect makes it: ssh from PATH, the build's default host.
  static Result<std::unique_ptr<Link::Client>> start() {
    return start_client_link({.reply_timeout = 10s});
  }
};

TEST_F(ClientOverSsh, FullExchangeThroughSudoAsKollum) {
  SshServer server;  // runs the command as received: the real sudo form
  TempDir tools;
  install_gui_session(write_echo_tool(tools.path()));
  SshClientDir client(server, std::string(ClientOptions::default_host()));
  ScopedPath path(ScopedPath::prepended(client.bin_dir()));

  auto link = start();
  ASSERT_TRUE(link) << link.error();
  const Json snapshot = Json::parse(R"({"op":"snapshot"})");
  EXPECT_EQ((*link)->request(snapshot, nullptr), snapshot) << server.log();
  const Json event = Json::parse(R"({"op":"session","event":{"text":"a b\nc"}})");
  EXPECT_EQ((*link)->request(event, nullptr), event);

  const auto logins = server.logins();
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].user, "yrn");
  EXPECT_EQ(logins[0].command, kSudoCommand);  // one argument, spaces included
}

TEST_F(ClientOverSsh, UnknownHostKeyEndsTheStreamWithoutPromptOrLogin) {
  SshServer server;
  server.set_tool(write_echo_tool(server.dir()));
  SshClientDir client(server, std::string(ClientOptions::default_host()), /*known_host=*/false);
  ScopedPath path(ScopedPath::prepended(client.bin_dir()));

  auto link = start();
  ASSERT_TRUE(link) << link.error();
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ((*link)->request(Json::parse(R"({"op":"snapshot"})"), nullptr).error(),
            "Control bridge closed before completing its response");
  // ssh gave up by itself rather than waiting at a prompt until the reply timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 8s);
  EXPECT_TRUE(server.logins().empty());
  EXPECT_EQ(server.log().find("Accepted publickey"), std::string::npos);
}

TEST_F(ClientOverSsh, SecondLinkDiscardsTheFirstOnceInstalled) {
  SshServer server;
  server.set_tool(write_echo_tool(server.dir()));
  SshClientDir client(server, std::string(ClientOptions::default_host()));
  ScopedPath path(ScopedPath::prepended(client.bin_dir()));
  const Json snapshot = Json::parse(R"({"op":"snapshot"})");
  LinkSlot slot;

  auto first = start();
  ASSERT_TRUE(first) << first.error();
  ASSERT_EQ((*first)->request(snapshot, nullptr), snapshot);
  const pid_t first_pid = (*first)->pid();
  ASSERT_TRUE(slot.install(std::move(*first)));

  auto second = start();
  ASSERT_TRUE(second) << second.error();
  ASSERT_EQ((*second)->request(snapshot, nullptr), snapshot);
  // The first ssh is untouched until the second link takes its place.
  EXPECT_NE(process_state(first_pid), 'Z');
  const pid_t second_pid = (*second)->pid();
  ASSERT_TRUE(slot.install(std::move(*second)));

  EXPECT_TRUE(eventually([&] { return child_reaped(first_pid); }));
  EXPECT_EQ(slot.request(Json(7)), Json(7));
  EXPECT_EQ(server.logins().size(), 2u);
  ASSERT_TRUE(slot.clear());
  EXPECT_TRUE(eventually([&] { return child_reaped(second_pid); }));
}

}  // namespace
}  // namespace control
