// The direct SSH session: our own libssh2 connection to the host, pinned to a host-key
// fingerprint the caller already knows. probe() learns the fingerprint without logging in;
// connect() checks it before any credential leaves the machine, logs in, starts gui-session
// and returns the session as a Link::Direct.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "control/endpoint.hpp"
#include "control/link.hpp"

namespace control {

inline constexpr std::size_t kMaxHostBytes = 253;
inline constexpr std::size_t kMaxAddressesTried = 8;
inline constexpr std::chrono::milliseconds kConnectTimeout{5'000};
inline constexpr std::chrono::seconds kSocketTimeout{10};
inline constexpr long kSessionTimeoutMs = 10'000;
inline constexpr unsigned kChannelWindowBytes = 2'097'152;
inline constexpr unsigned kChannelPacketBytes = 32'768;

inline constexpr std::string_view kInvalidAddress = "Invalid SSH address";
inline constexpr std::string_view kUnreachable = "SSH server is unreachable";
inline constexpr std::string_view kNoHostKey = "SSH server supplied no host key";
inline constexpr std::string_view kHostKeyChanged =
    "SSH host key changed. No credentials were sent.";
inline constexpr std::string_view kKeyAuthFailed =
    "SSH key authentication failed (check key path and passphrase)";
inline constexpr std::string_view kPasswordAuthFailed = "SSH password authentication failed";
inline constexpr std::string_view kAuthNotCompleted = "SSH authentication was not completed";
inline constexpr std::string_view kKeyFileRefused =
    "SSH key file refused: it must be a regular file of your own, not a link";
// The most a private key file may hold; ed25519, ECDSA and RSA keys are a few kilobytes.
inline constexpr std::size_t kMaxKeyFileBytes = 65'536;

// One address from name resolution.
struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

// Name resolution, in the resolver's order. The system resolver is the product's; tests give
// their own list of addresses.
using Resolver =
    std::function<Result<std::vector<SocketAddress>>(const std::string& host, std::uint16_t port)>;

// getaddrinfo for stream sockets; a failure is gai_strerror's text.
Result<std::vector<SocketAddress>> resolve_with_system(const std::string& host, std::uint16_t port);

// "Invalid SSH address" for an empty host, a host over 253 bytes, or port 0.
Status check_address(std::string_view host, std::uint16_t port);

// Whether a direct session may go to `host`: only to the console's own host, the one the
// system ssh link logs in to. `host` is taken when it is that name (letter case and a final
// "." aside) or a numeric address that the name resolves to; any other name is refused without
// being looked up, so the page cannot reach another server or send a name to a resolver.
// The refusal says "Direct SSH only reaches <own host>, this console's host".
Status check_reach(std::string_view own_host, const std::string& host,
                   const Resolver& resolve = resolve_with_system);

// "SHA256:" + unpadded base64 of SHA-256 over the host key's wire form, as ssh-keygen -l prints.
Result<std::string> host_key_fingerprint(std::string_view raw_host_key);

// The remote command that starts gui-session for this login user.
std::string_view tool_command_for(std::string_view username);

// Connects, performs the SSH handshake and returns the server's host-key fingerprint; the
// session is then discarded without authenticating.
Result<std::string> probe(const std::string& host, std::uint16_t port,
                          const Resolver& resolve = resolve_with_system);

// Opens a direct session: host-key check against endpoint.fingerprint, then key-file or
// password authentication, then gui-session on an "exec" channel. A key file is read before
// any connection is made, and only when it is a regular file that the user owns and not a
// link (kKeyFileRefused otherwise, without opening it); it is checked again on the descriptor
// it is read through, so nothing put in its place meanwhile is read. The endpoint, and with it
// the password, is released (wiped) when this returns, whatever the outcome.
Result<std::unique_ptr<Link>> connect(Endpoint endpoint,
                                      const Resolver& resolve = resolve_with_system);

}  // namespace control
