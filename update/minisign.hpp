// minisign public keys and signatures, verified with libsodium. Releases are signed with the
// prehashed form ("ED": Ed25519 over the BLAKE2b-512 digest of the file), which minisign makes
// by default. The legacy form ("Ed", Ed25519 over the whole file) is refused, as `minisign -V
// -H` refuses it: one accepted form is all a release process needs, and nothing of ours makes
// the old one.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace update {

inline constexpr std::size_t kKeyIdBytes = 8;
inline constexpr std::size_t kPublicKeyBytes = 32;  // Ed25519
inline constexpr std::size_t kSignatureBytes = 64;  // Ed25519

inline constexpr std::string_view kInvalidPublicKey = "Invalid release public key";
inline constexpr std::string_view kInvalidSignature = "Invalid release signature";
inline constexpr std::string_view kLegacySignature =
    "Legacy minisign signatures (not prehashed) are not accepted";
inline constexpr std::string_view kKeyIdMismatch =
    "The release is signed with another key than the release key built into this console";
inline constexpr std::string_view kSignatureMismatch = "Release signature verification failed";
inline constexpr std::string_view kTrustedCommentMismatch =
    "Release signature verification failed: the trusted comment does not match its signature";

using KeyId = std::array<unsigned char, kKeyIdBytes>;

struct PublicKey {
  KeyId key_id{};
  std::array<unsigned char, kPublicKeyBytes> key{};

  // From the base64 text of a whole minisign public-key file (its untrusted comment line and
  // its key line), the form the console's configuration holds.
  static common::Result<PublicKey> from_base64_file(std::string_view text);
};

struct Signature {
  std::array<char, 2> algorithm{};
  KeyId key_id{};
  std::array<unsigned char, kSignatureBytes> signature{};
  std::string trusted_comment;
  std::array<unsigned char, kSignatureBytes> global_signature{};

  // From the base64 text of a whole .minisig file, the form a release feed carries.
  static common::Result<Signature> from_base64_file(std::string_view text);
};

// Checks that the signature is of the accepted form, made with the key, and that its trusted
// comment is the one signed. Needs only the signature, not the signed file.
common::Status verify_trusted_comment(const PublicKey& key, const Signature& signature);

// Checks the signature of `message` and its trusted comment against the key.
common::Status verify(const PublicKey& key, const Signature& signature, std::string_view message);

}  // namespace update
