#include "update/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/digest.hpp"

namespace update {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::array<char, 2> kPrehashed = {'E', 'D'};
constexpr std::array<char, 2> kLegacy = {'E', 'd'};

// libsodium takes keys and signatures as bare pointers without lengths, so a wrong constant in the
// header would make it read past the arrays.
static_assert(kPublicKeyBytes == crypto_sign_PUBLICKEYBYTES);
static_assert(kSignatureBytes == crypto_sign_BYTES);

// The lines of a decoded minisign file, without their line ends ("\n" or "\r\n").
std::vector<std::string_view> lines_of(std::string_view text) {
  // The returned views point into the text passed in, so the decoded string must outlive them;
  // both parsers keep it in a local.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    // A final line end adds no empty line: "a\nb\n" and "a\nb" both give two lines, while
    // "a\nb\n\n" gives three and fails the parsers' line counts.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

// A base64 line that must decode to exactly `size` bytes.
bool decode_exact(std::string_view line, std::size_t size, std::string& out) {
  out.clear();
  return common::base64_decode_strict(line, out) && out.size() == size;
}

// Copies the next N bytes and moves the view past them. There is no length check here, so the
// caller must already know that N bytes remain.
template <std::size_t N>
void take(std::array<unsigned char, N>& to, std::string_view& from) {
  std::memcpy(to.data(), from.data(), N);
  from.remove_prefix(N);
}

bool sodium_ready() {
  // sodium_init returns 1 when the library was already initialised, so only a negative result is a
  // failure. The static keeps the first outcome for the life of the process.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

common::Result<PublicKey> PublicKey::from_base64_file(std::string_view text) {
  std::string file;
  if (!common::base64_decode_strict(text, file))
    return common::fail(std::string(kInvalidPublicKey));
  const auto lines = lines_of(file);
  std::string bytes;
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix) ||
      !decode_exact(lines[1], 2 + kKeyIdBytes + kPublicKeyBytes, bytes) ||
      bytes.compare(0, 2, "Ed") != 0) {
    return common::fail(std::string(kInvalidPublicKey));
  }
  std::string_view rest = std::string_view(bytes).substr(2);
  PublicKey key;
  take(key.key_id, rest);
  take(key.key, rest);
  return key;
}

common::Result<Signature> Signature::from_base64_file(std::string_view text) {
  std::string file;
  if (!common::base64_decode_strict(text, file))
    return common::fail(std::string(kInvalidSignature));
  const auto lines = lines_of(file);
  std::string bytes;
  std::string global;
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) ||
      !decode_exact(lines[1], 2 + kKeyIdBytes + kSignatureBytes, bytes) ||
      !lines[2].starts_with(kTrustedPrefix) || !decode_exact(lines[3], kSignatureBytes, global)) {
    return common::fail(std::string(kInvalidSignature));
  }
  Signature signature;
  std::string_view rest = bytes;
  std::copy_n(rest.begin(), 2, signature.algorithm.begin());
  rest.remove_prefix(2);
  take(signature.key_id, rest);
  take(signature.signature, rest);
  signature.trusted_comment = lines[2].substr(kTrustedPrefix.size());
  std::string_view global_view = global;
  take(signature.global_signature, global_view);
  return signature;
}

namespace {

// The accepted form, made with this key.
common::Status check_form(const PublicKey& key, const Signature& signature) {
  if (signature.algorithm == kLegacy) return common::fail(std::string(kLegacySignature));
  if (signature.algorithm != kPrehashed) return common::fail(std::string(kInvalidSignature));
  if (signature.key_id != key.key_id) return common::fail(std::string(kKeyIdMismatch));
  if (!sodium_ready()) return common::fail("libsodium could not be initialised");
  return {};
}

// The global signature covers the file's signature followed by the trusted comment.
common::Status check_comment(const PublicKey& key, const Signature& signature) {
  std::string signed_comment(signature.signature.begin(), signature.signature.end());
  signed_comment += signature.trusted_comment;
  if (crypto_sign_verify_detached(signature.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()),
                                  signed_comment.size(), key.key.data()) != 0) {
    return common::fail(std::string(kTrustedCommentMismatch));
  }
  return {};
}

}  // namespace

common::Status verify_trusted_comment(const PublicKey& key, const Signature& signature) {
  if (auto form = check_form(key, signature); !form) return form;
  return check_comment(key, signature);
}

common::Status verify(const PublicKey& key, const Signature& signature, std::string_view message) {
  if (auto form = check_form(key, signature); !form) return form;
  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash(digest.data(), digest.size(),
                     reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                     nullptr, 0);
  if (crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(),
                                  key.key.data()) != 0) {
    return common::fail(std::string(kSignatureMismatch));
  }
  return check_comment(key, signature);
}

}  // namespace update
