// probe and connect against a real OpenSSH sshd: fingerprints, pinning before any
// credential, key and password login, the remote command, and exchanges over the channel.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>

#include "control/direct.hpp"
#include "control/framing.hpp"
#include "control/slot.hpp"
#include "tests/support/fake_ssh.hpp"
#include "tools/local_sshd/ssh_server.hpp"

namespace {

using control::Endpoint;
using control::Json;
using test_support::HostKeyType;
using test_support::SshServer;
using testing::AnyOf;
using testing::StartsWith;

constexpr const char* kSudoForm = "sudo -n -H -u kollum -- /home/kollum/Vantelo/tools/gui-session";
constexpr const char* kPlainForm = "/home/kollum/Vantelo/tools/gui-session";

class DirectSession : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = SshServer::unavailable_reason(); !why.empty()) GTEST_SKIP() << why;
  }

  // A tool for the server's ForceCommand: fake_tool with these steps.
  static std::string fake_tool(const SshServer& server, const std::string& name,
                               const std::vector<std::string>& steps) {
    std::string command =
        "exec " +
        test_support::shell_quote(server.readable_copy(test_support::fake_tool_path()).string());
    for (const auto& step : steps) command += " " + test_support::shell_quote(step);
    return test_support::write_script(server.dir(), name, command).string();
  }

  static Endpoint endpoint_for(const SshServer& server, std::string user, std::string password,
                               std::string key_path) {
    return {"127.0.0.1",         server.port(),
            std::move(user),     server.fingerprint(HostKeyType::kEd25519),
            std::move(password), std::move(key_path)};
  }

  // The server has logged the end of the connection, so everything it logged about it is in.
  static void wait_until_closed(const SshServer& server) {
    EXPECT_TRUE(server.wait_for_log("Received disconnect from 127.0.0.1")) << server.log();
  }
};

TEST_F(DirectSession, ProbeGivesTheFingerprintSshKeygenPrints) {
  struct Case {
    const char* name;
    std::vector<HostKeyType> offered;
    std::vector<std::string> extra_config;
    HostKeyType expected;
  };
  const Case cases[] = {
      {"ed25519", {HostKeyType::kEd25519}, {}, HostKeyType::kEd25519},
      // libssh2 1.10 signs only with ssh-rsa (SHA-1), which OpenSSH 8.8+ offers only when told.
      {"rsa", {HostKeyType::kRsa}, {"HostKeyAlgorithms +ssh-rsa"}, HostKeyType::kRsa},
      {"ecdsa", {HostKeyType::kEcdsa}, {}, HostKeyType::kEcdsa},
      // With several host keys (a stock server has all three) libssh2 picks ECDSA first.
      {"all three",
       {HostKeyType::kEd25519, HostKeyType::kRsa, HostKeyType::kEcdsa},
       {},
       HostKeyType::kEcdsa},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SshServer server({.host_keys = c.offered, .extra_config = c.extra_config});
    const auto first = control::probe("127.0.0.1", server.port());
    const auto second = control::probe("localhost", server.port());
    ASSERT_TRUE(first.has_value()) << first.error();
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_EQ(*first, server.fingerprint(c.expected));
    EXPECT_EQ(*second, *first);
    EXPECT_THAT(*first, testing::MatchesRegex("SHA256:[A-Za-z0-9+/]{43}"));
  }
}

TEST_F(DirectSession, MismatchedFingerprintSendsNoCredentials) {
  SshServer server({.tool = ""});
  for (const std::string& pinned :
       {std::string("SHA256:0000000000000000000000000000000000000000000"),
        server.fingerprint(HostKeyType::kEd25519) + "=", std::string()}) {
    SCOPED_TRACE("pinned '" + pinned + "'");
    for (const std::string& key : {std::string(), server.client_key().string()}) {
      const auto link = control::connect(
          {"127.0.0.1", server.port(), "yrn", pinned, test_support::test_user_password(), key});
      ASSERT_FALSE(link.has_value());
      EXPECT_EQ(link.error(), "SSH host key changed. No credentials were sent.");
    }
  }
  wait_until_closed(server);
  EXPECT_EQ(server.log().find("userauth-request"), std::string::npos) << server.log();
  EXPECT_TRUE(server.logins().empty());

  // The same server does log a login attempt once the pin matches, so the check above can see one.
  auto pinned = control::connect(endpoint_for(server, "kollum", "wrong", ""));
  EXPECT_FALSE(pinned.has_value());
  EXPECT_TRUE(server.wait_for_log("userauth-request for user kollum"));
}

TEST_F(DirectSession, KeyAndPasswordAuthentication) {
  SshServer server;
  server.set_tool(test_support::write_echo_tool(server.dir()).string());
  const std::string phrase = "correct horse";
  const auto ed25519_locked = server.add_client_key("ed25519_locked", "ed25519", phrase);
  const auto ecdsa = server.add_client_key("ecdsa", "ecdsa");
  const auto ecdsa_pem_locked = server.add_client_key("ecdsa_pem_locked", "ecdsa", phrase, "PEM");
  const auto ecdsa_pkcs8_locked =
      server.add_client_key("ecdsa_pkcs8_locked", "ecdsa", phrase, "PKCS8");
  const auto rsa_pem = server.add_client_key("rsa_pem", "rsa", "", "PEM");
  const std::string key_text = "SSH key authentication failed (check key path and passphrase)";
  const std::string password_text = "SSH password authentication failed";

  struct Case {
    const char* name;
    std::string password;
    std::string key_path;
    std::optional<std::string> error;  // none: logged in
  };
  const Case cases[] = {
      {"ed25519, OpenSSH format", "", server.client_key().string(), {}},
      {"ed25519 with passphrase", phrase, ed25519_locked.string(), {}},
      {"ed25519, wrong passphrase", "wrong", ed25519_locked.string(), key_text},
      {"ed25519, passphrase missing", "", ed25519_locked.string(), key_text},
      {"ecdsa, OpenSSH format", "", ecdsa.string(), {}},
      {"ecdsa, PEM with passphrase", phrase, ecdsa_pem_locked.string(), {}},
      {"ecdsa, PKCS#8 with passphrase", phrase, ecdsa_pkcs8_locked.string(), {}},
      // OpenSSH 9.2 no longer accepts the SHA-1 "ssh-rsa" signatures that libssh2 1.10 makes.
      {"rsa, refused by the server", "", rsa_pem.string(), key_text},
      {"no such key file", "", (server.dir() / "missing").string(), key_text},
      {"password", test_support::test_user_password(), "", {}},
      {"wrong password", "wrong", "", password_text},
      {"empty password", "", "", password_text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto link = control::connect(endpoint_for(server, "kollum", c.password, c.key_path));
    if (c.error) {
      ASSERT_FALSE(link.has_value());
      EXPECT_EQ(link.error(), *c.error);
      continue;
    }
    ASSERT_TRUE(link.has_value()) << link.error() << server.log();
    const auto answer = (*link)->request(Json{{"op", "snapshot"}}, nullptr);
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(*answer, (Json{{"op", "snapshot"}}));
  }
}

TEST_F(DirectSession, RsaUserKeysWorkWhereTheServerStillAcceptsSshRsa) {
  SshServer server({.extra_config = {"PubkeyAcceptedAlgorithms +ssh-rsa"}});
  server.set_tool(test_support::write_echo_tool(server.dir()).string());
  for (const char* format : {"", "PEM"}) {
    SCOPED_TRACE(*format == 0 ? "OpenSSH format" : format);
    const auto key = server.add_client_key(std::string("rsa") + format, "rsa", "", format);
    auto link = control::connect(endpoint_for(server, "yrn", "", key.string()));
    ASSERT_TRUE(link.has_value()) << link.error();
    EXPECT_EQ((*link)->request(Json(7), nullptr), Json(7));
  }
}

TEST_F(DirectSession, RemoteCommandDependsOnTheLoginUser) {
  SshServer server;
  server.set_tool(test_support::write_echo_tool(server.dir()).string());
  for (const std::string user : {"yrn", "kollum"}) {
    auto link = control::connect(endpoint_for(server, user, "", server.client_key().string()));
    ASSERT_TRUE(link.has_value()) << link.error();
  }
  const auto logins = server.logins();
  ASSERT_EQ(logins.size(), 2U);
  EXPECT_EQ(logins[0].user, "yrn");
  EXPECT_EQ(logins[0].command, kSudoForm);
  EXPECT_EQ(logins[1].user, "kollum");
  EXPECT_EQ(logins[1].command, kPlainForm);
}

TEST(DirectCommand, OnlyExactlyYrnGoesThroughSudo) {
  struct Case {
    const char* user;
    bool sudo;
  };
  for (const Case c :
       {Case{"yrn", true}, Case{"YRN", false}, Case{"Yrn", false}, Case{"yrn ", false},
        Case{"yr", false}, Case{"kollum", false}, Case{"", false}}) {
    EXPECT_EQ(control::tool_command_for(c.user), c.sudo ? kSudoForm : kPlainForm)
        << "'" << c.user << "'";
  }
}

TEST_F(DirectSession, RealSudoFormRunsTheToolAsKollum) {
  SshServer server({.tool = ""});  // sshd runs the command it was asked for
  test_support::TempDir tools;
  test_support::install_gui_session(test_support::write_echo_tool(tools.path()));
  auto link = control::connect(endpoint_for(server, "yrn", "", server.client_key().string()));
  ASSERT_TRUE(link.has_value()) << link.error();
  const auto answer = (*link)->request(Json{{"op", "snapshot"}}, nullptr);
  ASSERT_TRUE(answer.has_value()) << answer.error() << server.log();
  EXPECT_EQ(*answer, (Json{{"op", "snapshot"}}));
}

TEST_F(DirectSession, ExchangesFollowTheToolOverTheChannel) {
  SshServer server;
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    std::vector<std::string> results;  // a result, or "!" + the error text, one per request
  };
  const Case cases[] = {
      {"echo", {"echo"}, {R"({"n":1})", R"({"n":2})", R"({"n":3})"}},
      {"two lines in one write",
       {R"(reply:{"ok":true,"value":1}\n{"ok":true,"value":2}\n)", "silent"},
       {"1", "2"}},
      {"error, then still usable",
       {R"(reply:{"ok":false,"error":"busy"}\n)", "echo"},
       {"!busy", R"({"n":2})"}},
      {"CR LF", {R"(reply:{"ok":true,"value":[1,2]}\r\n)"}, {"[1,2]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.set_tool(fake_tool(server, "fake-tool", c.steps));
    auto link = control::connect(endpoint_for(server, "kollum", "", server.client_key().string()));
    ASSERT_TRUE(link.has_value()) << link.error();
    for (std::size_t i = 0; i < c.results.size(); ++i) {
      const auto result = (*link)->request(Json{{"n", i + 1}}, nullptr);
      if (c.results[i].starts_with("!")) {
        ASSERT_FALSE(result.has_value()) << result->dump();
        EXPECT_EQ(result.error(), c.results[i].substr(1));
      } else {
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(*result, Json::parse(c.results[i]));
      }
    }
  }
}

TEST_F(DirectSession, LargeResponseReportsProgressOnTheCallingThread) {
  SshServer server;
  server.set_tool(fake_tool(server, "fake-tool", {"big:200000"}));
  auto link = control::connect(endpoint_for(server, "kollum", "", server.client_key().string()));
  ASSERT_TRUE(link.has_value()) << link.error();
  std::vector<std::uint64_t> reported;
  const auto caller = std::this_thread::get_id();
  bool same_thread = true;
  const control::Progress progress =
      std::make_shared<const std::function<void(std::uint64_t)>>([&](std::uint64_t count) {
        reported.push_back(count);
        same_thread = same_thread && std::this_thread::get_id() == caller;
      });
  const auto result = (*link)->request(Json{{"op", "ui"}}, progress);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->get<std::string>().size(), 200'000U - 23U);
  // Read sizes over SSH vary, but each report is at least 65,536 bytes past the previous one.
  ASSERT_EQ(reported.size(), 3U);
  EXPECT_GE(reported[0], 65'536U);
  EXPECT_GE(reported[1], reported[0] + 65'536U);
  EXPECT_GE(reported[2], reported[1] + 65'536U);
  EXPECT_TRUE(same_thread);
}

TEST_F(DirectSession, AReplyOverItsLimitEndsTheRequestAndClosesTheChannel) {
  SshServer server;
  server.set_tool(fake_tool(server, "flooding-tool",
                            {"big:" + std::to_string(control::kMaxReplyBytes + 1), "echo"}));
  auto link = control::connect(endpoint_for(server, "kollum", "", server.client_key().string()));
  ASSERT_TRUE(link.has_value()) << link.error();
  EXPECT_EQ((*link)->request(Json{{"op", "session"}}, nullptr).error(),
            "Control response exceeds limit");
  // The rest of that line is never taken as the answer to a later request.
  EXPECT_EQ((*link)->request(Json{{"op", "session"}}, nullptr).error(), "SSH session closed");
  link->reset();
  wait_until_closed(server);
}

TEST_F(DirectSession, ClosedChannelFailsEveryLaterRequestUntilReplaced) {
  SshServer server;
  server.set_tool(fake_tool(server, "closing-tool", {R"(reply:{"ok":true,"value":"last"}\n)"}));
  control::LinkSlot slot;
  auto first = control::connect(endpoint_for(server, "kollum", "", server.client_key().string()));
  ASSERT_TRUE(first.has_value()) << first.error();
  ASSERT_TRUE(slot.install(std::move(*first)).has_value());

  EXPECT_EQ(slot.request(Json{{"op", "session"}}), Json("last"));
  for (int i = 0; i < 3; ++i) {
    const auto after = slot.request(Json{{"op", "session"}});
    ASSERT_FALSE(after.has_value());
    EXPECT_THAT(after.error(), AnyOf("Control bridge closed before completing its response",
                                     StartsWith("[Session(-")));
  }

  server.set_tool(test_support::write_echo_tool(server.dir()).string());
  auto second = control::connect(endpoint_for(server, "kollum", "", server.client_key().string()));
  ASSERT_TRUE(second.has_value()) << second.error();
  ASSERT_TRUE(slot.install(std::move(*second)).has_value());
  EXPECT_EQ(slot.request(Json(true)), Json(true));
}

TEST_F(DirectSession, ToolOutputOnStandardErrorNeverStallsTheLink) {
  // More than the channel's 2 MiB window on stderr, which the link never reads.
  SshServer server;
  server.set_tool(test_support::write_script(server.dir(), "chatty-tool",
                                             "while read line; do head -c 3000000 /dev/zero >&2; "
                                             "echo '{\"ok\":true,\"value\":1}'; done")
                      .string());
  auto link = control::connect(endpoint_for(server, "kollum", "", server.client_key().string()));
  ASSERT_TRUE(link.has_value()) << link.error();
  for (int i = 0; i < 2; ++i) {
    const auto result = (*link)->request(Json{{"op", "session"}}, nullptr);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, Json(1));
  }
}

TEST_F(DirectSession, SilentToolFailsTheRequestWithAnSshError) {
  SshServer server;
  server.set_tool(fake_tool(server, "silent-tool", {"silent"}));
  auto link = control::connect(endpoint_for(server, "kollum", "", server.client_key().string()));
  ASSERT_TRUE(link.has_value()) << link.error();
  const auto result = (*link)->request(Json{{"op", "session"}}, nullptr);
  ASSERT_FALSE(result.has_value());
  EXPECT_THAT(result.error(), StartsWith("[Session(-"));
}

// A listener that accepts connections and never writes a byte.
class MuteListener {
 public:
  MuteListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
  }
  ~MuteListener() { ::close(fd_); }
  MuteListener(const MuteListener&) = delete;
  MuteListener& operator=(const MuteListener&) = delete;
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

TEST(DirectSilentServer, HandshakeWithAServerThatNeverSpeaksEndsWithAnSshError) {
  MuteListener listener;  // the kernel completes the TCP handshake from the backlog
  const auto started = std::chrono::steady_clock::now();
  const auto probed = control::probe("127.0.0.1", listener.port());
  ASSERT_FALSE(probed.has_value());
  EXPECT_THAT(probed.error(), StartsWith("[Session(-"));
  RecordProperty("seconds", std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                               std::chrono::steady_clock::now() - started)
                                               .count()));
}

}  // namespace
