// Where and how `connect` logs in: everything comes with each call, nothing is remembered.
#pragma once

#include <cstdint>
#include <string>

#include "common/secure_wipe.hpp"

namespace control {

// The argument of `connect`. `password` is the login password, or the key file's passphrase
// when `key_path` is set; it is overwritten with zeros (its length, then its whole capacity)
// whenever a record is released, so it never goes back to the allocator readable.
struct Endpoint {
  std::string host;
  std::uint16_t port = 0;
  std::string username;
  std::string fingerprint;  // "SHA256:" + 43 characters, as probe() returns it
  std::string password;
  std::string key_path;  // empty: password authentication

  Endpoint() = default;
  Endpoint(std::string host_, std::uint16_t port_, std::string username_, std::string fingerprint_,
           std::string password_, std::string key_path_)
      : host(std::move(host_)),
        port(port_),
        username(std::move(username_)),
        fingerprint(std::move(fingerprint_)),
        password(std::move(password_)),
        key_path(std::move(key_path_)) {
    // A short password was copied, not moved, out of the parameter's in-object buffer.
    common::secure_wipe(password_);
  }

  // No copies: every copy would be one more secret to wipe. A moved-from record is wiped too,
  // since a short password lives inside the record itself rather than on the heap.
  Endpoint(const Endpoint&) = delete;
  Endpoint& operator=(const Endpoint&) = delete;
  Endpoint(Endpoint&& other) noexcept = default;
  Endpoint& operator=(Endpoint&& other) noexcept {
    common::secure_wipe(password);
    host = std::move(other.host);
    port = other.port;
    username = std::move(other.username);
    fingerprint = std::move(other.fingerprint);
    password = std::move(other.password);
    key_path = std::move(other.key_path);
    return *this;
  }
  ~Endpoint() { common::secure_wipe(password); }
};

}  // namespace control
