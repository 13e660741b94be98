#include "control/direct.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libssh2.h>
#include <netdb.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <utility>

#include "common/digest.hpp"
#include "common/secure_wipe.hpp"
#include "common/unique_fd.hpp"
#include "control/framing.hpp"

namespace control {
namespace {

std::string system_error_text(int error) { return std::generic_category().message(error); }

// libssh2_init is not thread-safe, and both commands may run at once on different workers.
Status ensure_libssh2() {
  static std::once_flag once;
  static int rc = 0;
  std::call_once(once, [] { rc = libssh2_init(0); });
  if (rc != 0)
    return common::fail("[Session(" + std::to_string(rc) + ")] Unable to initialise libssh2");
  return {};
}

// "[Session(-N)] message": the failing call's code with the session's last error message.
std::string ssh_error_text(LIBSSH2_SESSION* session, int rc) {
  char* message = nullptr;
  int length = 0;
  libssh2_session_last_error(session, &message, &length, 0);
  std::string text = "[Session(" + std::to_string(rc) + ")] ";
  if (message != nullptr && length > 0) text.append(message, static_cast<std::size_t>(length));
  return text;
}

using Socket = common::UniqueFd;

// A libssh2 session and the socket under it. The session goes first, then the socket.
class Session {
 public:
  Session(Socket socket, LIBSSH2_SESSION* session)
      : socket_(std::move(socket)), session_(session) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    // A disconnect message needs the keys of a completed handshake.
    if (handshaken_) libssh2_session_disconnect(session_, "Closed by the console");
    libssh2_session_free(session_);
  }

  LIBSSH2_SESSION* get() const { return session_; }
  void mark_handshaken() { handshaken_ = true; }

 private:
  Socket socket_;
  LIBSSH2_SESSION* session_;
  bool handshaken_ = false;
};

struct ChannelFree {
  void operator()(LIBSSH2_CHANNEL* channel) const { libssh2_channel_free(channel); }
};
using Channel = std::unique_ptr<LIBSSH2_CHANNEL, ChannelFree>;

// Non-blocking connect bounded by kConnectTimeout; the socket is back in blocking mode after.
Result<Socket> connect_with_timeout(const SocketAddress& address) {
  Socket socket(::socket(address.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket) return common::fail(system_error_text(errno));
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address.storage),
                address.length) != 0) {
    if (errno != EINPROGRESS) return common::fail(system_error_text(errno));
    const auto deadline = std::chrono::steady_clock::now() + kConnectTimeout;
    for (;;) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return common::fail(system_error_text(ETIMEDOUT));
      pollfd watch{.fd = socket.get(), .events = POLLOUT, .revents = 0};
      const int ready = ::poll(&watch, 1, static_cast<int>(left.count()));
      if (ready > 0) break;
      if (ready < 0 && errno != EINTR) return common::fail(system_error_text(errno));
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
      return common::fail(system_error_text(errno));
    }
    if (error != 0) return common::fail(system_error_text(error));
  }
  const int flags = ::fcntl(socket.get(), F_GETFL);
  if (flags < 0 || ::fcntl(socket.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return common::fail(system_error_text(errno));
  }
  return socket;
}

Status set_socket_timeouts(const Socket& socket) {
  const timeval timeout{.tv_sec = kSocketTimeout.count(), .tv_usec = 0};
  for (const int option : {SO_RCVTIMEO, SO_SNDTIMEO}) {
    if (::setsockopt(socket.get(), SOL_SOCKET, option, &timeout, sizeof timeout) != 0) {
      return common::fail(system_error_text(errno));
    }
  }
  return {};
}

struct Identified {
  std::unique_ptr<Session> session;
  std::string fingerprint;
};

// Address check, resolution, TCP connection, SSH handshake and the host key's fingerprint.
Result<Identified> open_and_identify(const std::string& host, std::uint16_t port,
                                     const Resolver& resolve) {
  if (auto valid = check_address(host, port); !valid) return common::fail(std::move(valid.error()));
  auto addresses = resolve(host, port);
  if (!addresses) return common::fail(std::move(addresses.error()));

  Socket socket;
  const std::size_t tried = std::min(addresses->size(), kMaxAddressesTried);
  for (std::size_t i = 0; i < tried && !socket; ++i) {
    if (auto connected = connect_with_timeout((*addresses)[i])) socket = std::move(*connected);
  }
  if (!socket) return common::fail(kUnreachable);
  if (auto timeouts = set_socket_timeouts(socket); !timeouts) {
    return common::fail(std::move(timeouts.error()));
  }

  if (auto ready = ensure_libssh2(); !ready) return common::fail(std::move(ready.error()));
  LIBSSH2_SESSION* raw = libssh2_session_init_ex(nullptr, nullptr, nullptr, nullptr);
  if (raw == nullptr) {
    return common::fail("[Session(" + std::to_string(LIBSSH2_ERROR_ALLOC) +
                        ")] Unable to create SSH session");
  }
  const int fd = socket.get();
  auto session = std::make_unique<Session>(std::move(socket), raw);
  libssh2_session_set_blocking(raw, 1);
  libssh2_session_set_timeout(raw, kSessionTimeoutMs);

  if (const int rc = libssh2_session_handshake(raw, fd); rc != 0) {
    return common::fail(ssh_error_text(raw, rc));
  }
  session->mark_handshaken();

  std::size_t key_length = 0;
  int key_type = 0;
  const char* key = libssh2_session_hostkey(raw, &key_length, &key_type);
  if (key == nullptr || key_length == 0) return common::fail(kNoHostKey);
  auto fingerprint = host_key_fingerprint({key, key_length});
  if (!fingerprint) return common::fail(std::move(fingerprint.error()));
  return Identified{std::move(session), std::move(*fingerprint)};
}

// The bytes of a private key file, wiped when released.
struct KeyBytes {
  std::string text;
  KeyBytes() = default;
  KeyBytes(const KeyBytes&) = delete;
  KeyBytes& operator=(const KeyBytes&) = delete;
  ~KeyBytes() { common::secure_wipe(text); }
};

bool own_regular_file(const struct stat& status) {
  return S_ISREG(status.st_mode) && status.st_uid == ::geteuid();
}

// Reads the key file at `path`. A link, a file of another user's or anything but a regular
// file is refused before it is opened (so no FIFO or device is ever opened); the descriptor is
// then opened without following links and checked to be that same file.
Status read_key_file(const std::string& path, KeyBytes& key) {
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0) return common::fail(kKeyAuthFailed);
  if (!own_regular_file(named)) return common::fail(kKeyFileRefused);
  const common::UniqueFd fd(
      ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return common::fail(errno == ELOOP ? kKeyFileRefused : kKeyAuthFailed);
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0) return common::fail(kKeyAuthFailed);
  if (!own_regular_file(opened) || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
    return common::fail(kKeyFileRefused);
  }
  // Sized once, so no reallocation leaves a copy of the key behind.
  key.text.resize(kMaxKeyFileBytes + 1);
  std::size_t filled = 0;
  while (filled < key.text.size()) {
    const ssize_t count = ::read(fd.get(), key.text.data() + filled, key.text.size() - filled);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return common::fail(kKeyAuthFailed);
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
  }
  if (filled > kMaxKeyFileBytes) return common::fail(kKeyAuthFailed);
  key.text.resize(filled);
  return {};
}

Status authenticate(LIBSSH2_SESSION* session, const Endpoint& endpoint, const KeyBytes& key) {
  const auto user_length = static_cast<unsigned>(endpoint.username.size());
  if (!endpoint.key_path.empty()) {
    // No public key: libssh2 derives it from the private one.
    const char* passphrase = endpoint.password.empty() ? nullptr : endpoint.password.c_str();
    if (libssh2_userauth_publickey_frommemory(session, endpoint.username.data(), user_length,
                                              nullptr, 0, key.text.data(), key.text.size(),
                                              passphrase) != 0) {
      return common::fail(kKeyAuthFailed);
    }
  } else if (libssh2_userauth_password_ex(
                 session, endpoint.username.data(), user_length, endpoint.password.data(),
                 static_cast<unsigned>(endpoint.password.size()), nullptr) != 0) {
    return common::fail(kPasswordAuthFailed);
  }
  if (libssh2_userauth_authenticated(session) != 1) {
    return common::fail(kAuthNotCompleted);
  }
  return {};
}

}  // namespace

// The direct form of the link: the session, the channel running gui-session, and the link's
// own reader over the channel's standard output.
class Link::Direct final : public Link {
 public:
  Direct(std::unique_ptr<Session> session, Channel channel)
      : session_(std::move(session)),
        channel_(std::move(channel)),
        reader_(
            [this](char* buffer, std::size_t capacity) { return read_some(buffer, capacity); }) {}
  // The reader holds `this`: a copy or a moved-to link would read through the old object.
  Direct(const Direct&) = delete;
  Direct& operator=(const Direct&) = delete;
  Direct(Direct&&) = delete;
  Direct& operator=(Direct&&) = delete;

  Result<Json> request(const Json& value, const Progress& progress) override {
    if (!channel_) return common::fail(kSshSessionClosed);
    auto line = encode_request(value);
    if (!line) return common::fail(std::move(line.error()));
    Status written = write_all(*line);
    common::secure_wipe(*line);
    if (!written) return common::fail(std::move(written.error()));

    // Drops stdout data libssh2 holds but has not handed out; what the reader has buffered
    // stays and answers this request.
    if (const int rc = libssh2_channel_flush_ex(channel_.get(), 0); rc < 0) {
      return common::fail(ssh_error_text(session_->get(), rc));
    }
    auto response = read_response(reader_, progress, reply_limit_for(value));
    // The channel stands in the middle of that line: what follows it is no answer to anything.
    if (!response && response.error() == kResponseTooLong) channel_.reset();
    return response;
  }

 private:
  Status write_all(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t written =
          libssh2_channel_write_ex(channel_.get(), 0, bytes.data(), bytes.size());
      if (written < 0)
        return common::fail(ssh_error_text(session_->get(), static_cast<int>(written)));
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
  }

  Result<std::size_t> read_some(char* buffer, std::size_t capacity) {
    const ssize_t count = libssh2_channel_read_ex(channel_.get(), 0, buffer, capacity);
    if (count < 0) return common::fail(ssh_error_text(session_->get(), static_cast<int>(count)));
    return static_cast<std::size_t>(count);
  }

  // Destroyed in reverse: reader, channel, then session and its socket.
  std::unique_ptr<Session> session_;
  Channel channel_;
  LineReader reader_;
};

Result<std::vector<SocketAddress>> resolve_with_system(const std::string& host,
                                                       std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
    return common::fail(rc == EAI_SYSTEM ? system_error_text(errno) : ::gai_strerror(rc));
  }
  std::vector<SocketAddress> addresses;
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_addrlen > sizeof(sockaddr_storage)) continue;
    SocketAddress address;
    std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
    address.length = entry->ai_addrlen;
    addresses.push_back(address);
  }
  ::freeaddrinfo(found);
  return addresses;
}

Status check_address(std::string_view host, std::uint16_t port) {
  if (host.empty() || host.size() > kMaxHostBytes || port == 0) {
    return common::fail(kInvalidAddress);
  }
  return {};
}

namespace {

// DNS names compare without regard to ASCII letter case; "name." is the same name as "name".
std::string_view without_final_dot(std::string_view name) {
  return name.ends_with('.') ? name.substr(0, name.size() - 1) : name;
}

bool same_name(std::string_view a, std::string_view b) {
  a = without_final_dot(a);
  b = without_final_dot(b);
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// Whether `host` is written as a numeric address that is `address`'s.
bool names_address(const std::string& host, const SocketAddress& address) {
  if (address.storage.ss_family == AF_INET) {
    in_addr parsed{};
    const auto& ipv4 = reinterpret_cast<const sockaddr_in&>(address.storage);
    return ::inet_pton(AF_INET, host.c_str(), &parsed) == 1 &&
           parsed.s_addr == ipv4.sin_addr.s_addr;
  }
  if (address.storage.ss_family == AF_INET6) {
    in6_addr parsed{};
    const auto& ipv6 = reinterpret_cast<const sockaddr_in6&>(address.storage);
    return ::inet_pton(AF_INET6, host.c_str(), &parsed) == 1 &&
           std::memcmp(&parsed, &ipv6.sin6_addr, sizeof parsed) == 0;
  }
  return false;
}

bool is_numeric_address(const std::string& host) {
  in6_addr parsed{};
  return ::inet_pton(AF_INET, host.c_str(), &parsed) == 1 ||
         ::inet_pton(AF_INET6, host.c_str(), &parsed) == 1;
}

}  // namespace

Status check_reach(std::string_view own_host, const std::string& host, const Resolver& resolve) {
  if (same_name(host, own_host)) return {};
  if (is_numeric_address(host)) {
    if (auto own = resolve(std::string(own_host), 22)) {
      for (const SocketAddress& address : *own) {
        if (names_address(host, address)) return {};
      }
    }
  }
  return common::fail("Direct SSH only reaches " + std::string(own_host) + ", this console's host");
}

Result<std::string> host_key_fingerprint(std::string_view raw_host_key) {
  const auto digest = common::sha256(raw_host_key);
  if (!digest) return common::fail(digest.error());
  return "SHA256:" + common::base64_encode_unpadded(
                         {reinterpret_cast<const char*>(digest->data()), digest->size()});
}

std::string_view tool_command_for(std::string_view username) {
  return username == kOperatorUser ? kSudoToolCommand : kToolCommand;
}

Result<std::string> probe(const std::string& host, std::uint16_t port, const Resolver& resolve) {
  auto identified = open_and_identify(host, port, resolve);
  if (!identified) return common::fail(std::move(identified.error()));
  return std::move(identified->fingerprint);
}

Result<std::unique_ptr<Link>> connect(Endpoint endpoint, const Resolver& resolve) {
  // `endpoint` is a by-value parameter, so its password is wiped by ~Endpoint on every return.
  if (auto valid = check_address(endpoint.host, endpoint.port); !valid) {
    return common::fail(std::move(valid.error()));
  }
  KeyBytes key;
  if (!endpoint.key_path.empty()) {
    if (auto read = read_key_file(endpoint.key_path, key); !read) {
      return common::fail(std::move(read.error()));
    }
  }
  auto identified = open_and_identify(endpoint.host, endpoint.port, resolve);
  if (!identified) return common::fail(std::move(identified.error()));
  if (identified->fingerprint != endpoint.fingerprint) {
    return common::fail(kHostKeyChanged);
  }
  LIBSSH2_SESSION* session = identified->session->get();
  if (auto authenticated = authenticate(session, endpoint, key); !authenticated) {
    return common::fail(std::move(authenticated.error()));
  }

  Channel channel(libssh2_channel_open_ex(session, "session", sizeof "session" - 1,
                                          kChannelWindowBytes, kChannelPacketBytes, nullptr, 0));
  if (!channel) return common::fail(ssh_error_text(session, libssh2_session_last_errno(session)));
  // The link never reads the tool's standard error. libssh2 would otherwise keep it queued
  // without ever opening the window again, so 2 MiB of messages there would stall stdout.
  (void)libssh2_channel_handle_extended_data2(channel.get(), LIBSSH2_CHANNEL_EXTENDED_DATA_IGNORE);
  const std::string_view command = tool_command_for(endpoint.username);
  if (const int rc =
          libssh2_channel_process_startup(channel.get(), "exec", sizeof "exec" - 1, command.data(),
                                          static_cast<unsigned>(command.size()));
      rc != 0) {
    return common::fail(ssh_error_text(session, rc));
  }
  return std::make_unique<Link::Direct>(std::move(identified->session), std::move(channel));
}

}  // namespace control
