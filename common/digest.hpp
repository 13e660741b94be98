// SHA-256 and base64 as the console uses them: bundle digests and host-key fingerprints.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/hex.hpp"  // to_hex, as digests are printed
#include "common/result.hpp"

namespace common {

using Sha256 = std::array<unsigned char, 32>;

// OpenSSL could not compute a digest (no SHA-256 from its providers, no memory). Never an
// all-zero digest instead, which a claimed all-zero hash would match.
inline constexpr std::string_view kDigestFailed = "SHA-256 digest failed";

// SHA-256 (OpenSSL EVP) over bytes.
Result<Sha256> sha256(std::string_view bytes);

// Incremental SHA-256, for data that arrives piece by piece. A failure at any step makes
// finish() fail.
class Sha256Builder {
 public:
  Sha256Builder();
  ~Sha256Builder();
  Sha256Builder(const Sha256Builder&) = delete;
  Sha256Builder& operator=(const Sha256Builder&) = delete;
  void update(std::string_view bytes);
  Result<Sha256> finish();

 private:
  void* ctx_;
  bool failed_ = false;
};

// Standard base64 (RFC 4648 section 4) with "=" padding.
std::string base64_encode(std::string_view bytes);

// Standard base64 without the trailing "=" padding, as OpenSSH prints fingerprints.
std::string base64_encode_unpadded(std::string_view bytes);

// Strict base64: standard alphabet, padded to a multiple of four characters, no whitespace,
// zero leftover bits in the last character. Appends the bytes to out; false on any fault
// (out then holds an unspecified prefix).
bool base64_decode_strict(std::string_view text, std::string& out);

}  // namespace common
