// Address checks, name resolution limits and host-key fingerprints of the direct SSH session,
// against plain local sockets and keys made by ssh-keygen.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/digest.hpp"
#include "control/direct.hpp"

namespace {

using control::SocketAddress;
using testing::HasSubstr;
using testing::StartsWith;

SocketAddress ipv4(const char* address, std::uint16_t port) {
  SocketAddress out;
  auto* in = reinterpret_cast<sockaddr_in*>(&out.storage);
  in->sin_family = AF_INET;
  in->sin_port = htons(port);
  inet_pton(AF_INET, address, &in->sin_addr);
  out.length = sizeof(sockaddr_in);
  return out;
}

// A TCP listener on 127.0.0.1 that accepts connections and closes them at once, so an SSH
// handshake on it fails quickly, with an SSH error rather than "unreachable".
class ClosingListener {
 public:
  ClosingListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    SocketAddress address = ipv4("127.0.0.1", 0);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address.storage), address.length) != 0 ||
        ::listen(fd_, 16) != 0) {
      throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length);
    port_ = ntohs(bound.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) return;
        accepted_.fetch_add(1);
        ::close(client);
      }
    });
  }
  ~ClosingListener() {
    ::shutdown(fd_, SHUT_RDWR);  // wakes accept()
    thread_.join();
    ::close(fd_);
  }
  ClosingListener(const ClosingListener&) = delete;
  ClosingListener& operator=(const ClosingListener&) = delete;

  std::uint16_t port() const { return port_; }
  int accepted() const { return accepted_.load(); }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<int> accepted_{0};
  std::thread thread_;
};

TEST(DirectAddress, HostLengthAndPortAreCheckedBeforeResolving) {
  struct Case {
    std::size_t host_bytes;
    std::uint16_t port;
    bool refused;
  };
  const Case cases[] = {
      {0, 22, true},   {1, 22, false}, {253, 22, false},
      {254, 22, true}, {10, 0, true},  {10, 65535, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.host_bytes << " bytes, port " << c.port);
    int resolved = 0;
    const control::Resolver count_only = [&](const std::string&, std::uint16_t) {
      ++resolved;
      return control::Result<std::vector<SocketAddress>>{};
    };
    const auto probed = control::probe(std::string(c.host_bytes, 'h'), c.port, count_only);
    ASSERT_FALSE(probed.has_value());
    EXPECT_EQ(probed.error(), c.refused ? "Invalid SSH address" : "SSH server is unreachable");
    EXPECT_EQ(resolved, c.refused ? 0 : 1);
  }
}

TEST(DirectAddress, ResolverFailureGivesTheResolverText) {
  // Whatever this machine's resolver says about the reserved name, that is the text.
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo("name.invalid", "22", &hints, &found);
  ASSERT_NE(rc, 0);
  ASSERT_NE(rc, EAI_SYSTEM);
  const auto probed = control::probe("name.invalid", 22);
  ASSERT_FALSE(probed.has_value());
  EXPECT_EQ(probed.error(), ::gai_strerror(rc));
}

TEST(DirectAddress, OnlyTheFirstEightAddressesAreTried) {
  // 127.0.0.2 to 127.0.0.9 refuse the port at once; only 127.0.0.1 listens on it.
  ClosingListener listener;
  std::vector<SocketAddress> refusing;
  for (int i = 2; i <= 9; ++i) {
    refusing.push_back(ipv4(("127.0.0." + std::to_string(i)).c_str(), listener.port()));
  }
  const SocketAddress answering = ipv4("127.0.0.1", listener.port());

  struct Case {
    std::size_t answering_at;  // index in the resolver's list
    bool reached;
  };
  for (const Case c : {Case{8, false}, Case{7, true}, Case{0, true}}) {
    SCOPED_TRACE(testing::Message() << "answering address at index " << c.answering_at);
    std::vector<SocketAddress> list = refusing;
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(c.answering_at), answering);
    const int accepted_before = listener.accepted();
    const auto probed =
        control::probe("nine.example", listener.port(), [&](const std::string&, std::uint16_t) {
          return control::Result<std::vector<SocketAddress>>(list);
        });
    ASSERT_FALSE(probed.has_value());
    if (c.reached) {
      EXPECT_THAT(probed.error(), StartsWith("[Session(-"));
    } else {
      EXPECT_EQ(probed.error(), "SSH server is unreachable");
    }
    // The listener counts the connection on its own thread, after the client saw it close.
    for (int i = 0; i < 200 && listener.accepted() == accepted_before && c.reached; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(listener.accepted() - accepted_before, c.reached ? 1 : 0);
  }
}

TEST(DirectAddress, NothingListeningIsUnreachable) {
  std::uint16_t port = 0;
  {
    ClosingListener gone;  // a port that was free a moment ago
    port = gone.port();
  }
  const auto probed = control::probe("127.0.0.1", port);
  ASSERT_FALSE(probed.has_value());
  EXPECT_EQ(probed.error(), "SSH server is unreachable");
}

std::string command_output(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, n);
  if (::pclose(pipe) != 0) throw std::runtime_error(command + " failed");
  return output;
}

TEST(DirectFingerprint, MatchesSshKeygenForEachKeyType) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("direct-fp-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const char* type : {"ed25519", "rsa", "ecdsa"}) {
    SCOPED_TRACE(type);
    const std::string key = (dir / type).string();
    command_output("ssh-keygen -q -t " + std::string(type) + " -N '' -f " + key);

    // The .pub line is "<type> <base64 of the key's wire form> <comment>".
    std::ifstream public_file(key + ".pub");
    std::string name, blob_base64;
    public_file >> name >> blob_base64;
    std::string blob;
    ASSERT_TRUE(common::base64_decode_strict(blob_base64, blob));

    // ssh-keygen -l prints "<bits> SHA256:<43 characters> <comment> (<TYPE>)".
    std::istringstream listed(command_output("ssh-keygen -l -E sha256 -f " + key + ".pub"));
    std::string bits, expected;
    listed >> bits >> expected;

    const std::string fingerprint = control::host_key_fingerprint(blob).value();
    EXPECT_EQ(fingerprint, expected);
    EXPECT_EQ(fingerprint.size(), 7U + 43U);
    EXPECT_THAT(fingerprint, testing::Not(HasSubstr("=")));
  }
  std::filesystem::remove_all(dir);
}

// Where a direct session may go when the console's own host is `own`: its name, or an address
// written out that the name resolves to. Other names are refused without a lookup.
TEST(DirectReach, OnlyTheConsolesOwnHost) {
  std::vector<std::string> looked_up;
  const control::Resolver resolve = [&](const std::string& host, std::uint16_t port) {
    looked_up.push_back(host);
    SocketAddress v6;
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&v6.storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    inet_pton(AF_INET6, "2001:db8::7", &in6->sin6_addr);
    v6.length = sizeof(sockaddr_in6);
    return common::Result<std::vector<SocketAddress>>(
        std::vector<SocketAddress>{ipv4("192.0.2.7", port), v6});
  };
  struct Case {
    const char* host;
    bool reached;
  };
  const Case cases[] = {
      {"game-host.example", true},
      {"GAME-Host.example.", true},
      {"192.0.2.7", true},
      {"2001:db8::7", true},
      {"2001:DB8:0::7", true},
      {"192.0.2.8", false},
      {"127.0.0.1", false},
      {"other.example", false},
      {"game-host.example.evil", false},
      {"game-host", false},
      {"192.0.2.7.nip.example", false},
      {"::ffff:192.0.2.7", false},
  };
  for (const Case& c : cases) {
    looked_up.clear();
    const auto reach = control::check_reach("game-host.example", c.host, resolve);
    EXPECT_EQ(reach.has_value(), c.reached) << c.host;
    if (!reach) {
      EXPECT_EQ(reach.error(), "Direct SSH only reaches game-host.example, this console's host");
    }
    // Only the console's own name is ever handed to the resolver.
    for (const auto& name : looked_up) EXPECT_EQ(name, "game-host.example") << c.host;
  }
  // An own host that does not resolve is still reached by its name, and only by it.
  const control::Resolver failing = [](const std::string&, std::uint16_t) {
    return common::Result<std::vector<SocketAddress>>(common::fail("Name or service not known"));
  };
  EXPECT_TRUE(control::check_reach("vantelo-host", "vantelo-host", failing));
  EXPECT_FALSE(control::check_reach("vantelo-host", "127.0.0.1", failing));
}

}  // namespace
