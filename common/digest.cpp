#include "common/digest.hpp"

#include <openssl/evp.h>

#include <bit>
#include <cstring>

namespace common {

namespace {
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverts kAlphabet: 'A' gives 0 and '/' gives 63, while bytes outside it, '=' included, stay at
// -1.
constexpr std::array<std::int8_t, 256> make_decode_table() {
  std::array<std::int8_t, 256> table{};
  for (auto& v : table) v = -1;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  }
  return table;
}
constexpr auto kDecode = make_decode_table();
}  // namespace

Sha256Builder::Sha256Builder() : ctx_(EVP_MD_CTX_new()) {
  // The null test comes first so that a failed allocation never reaches EVP_DigestInit_ex; failed_
  // then keeps update and finish away from the context too.
  failed_ = ctx_ == nullptr ||
            EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_sha256(), nullptr) != 1;
}

Sha256Builder::~Sha256Builder() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

void Sha256Builder::update(std::string_view bytes) {
  if (failed_) return;
  failed_ = EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), bytes.data(), bytes.size()) != 1;
}

// Call it once, after the last update: finalising ends the context's use until it is initialised
// again.
Result<Sha256> Sha256Builder::finish() {
  Sha256 digest{};
  unsigned int length = 0;
  if (failed_ || EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), digest.data(), &length) != 1 ||
      length != digest.size()) {
    failed_ = true;
    return fail(kDigestFailed);
  }
  return digest;
}

Result<Sha256> sha256(std::string_view bytes) {
  Sha256 digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    return fail(kDigestFailed);
  }
  return digest;
}

std::string base64_encode(std::string_view bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  const std::size_t rest = bytes.size() - i;
  // A single byte left, such as "M" (0x4D), makes n 0x4D0000, whose top sextets 19 and 16 give
  // "TQ==".
  if (rest == 1) {
    const std::uint32_t n = at(i) << 16;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    const std::uint32_t n = (at(i) << 16) | (at(i + 1) << 8);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string base64_encode_unpadded(std::string_view bytes) {
  std::string out = base64_encode(bytes);
  while (!out.empty() && out.back() == '=') out.pop_back();
  return out;
}

static_assert(std::endian::native == std::endian::little,
              "the base64 decoder stores groups as little-endian words");

namespace {
// Decoding tables, one per position in a group of four characters: each gives the
// character's six bits already placed in a little-endian word of the group's three bytes, or
// kBadCharacter, a bit outside those three bytes. OR-ing the four entries decodes the group and
// checks all four characters at once.
constexpr std::uint32_t kBadCharacter = 0x0100'0000;

constexpr std::array<std::array<std::uint32_t, 256>, 4> make_group_tables() {
  std::array<std::array<std::uint32_t, 256>, 4> tables{};
  for (std::size_t c = 0; c < 256; ++c) {
    const std::int8_t v = kDecode[c];
    if (v < 0) {
      for (auto& table : tables) table[c] = kBadCharacter;
      continue;
    }
    const auto bits = static_cast<std::uint32_t>(static_cast<std::uint8_t>(v));
    tables[0][c] = bits << 2;
    tables[1][c] = (bits >> 4) | ((bits & 0xF) << 12);
    tables[2][c] = ((bits >> 2) << 8) | ((bits & 0x3) << 22);
    tables[3][c] = bits << 16;
  }
  return tables;
}
constexpr auto kGroup = make_group_tables();

// Decodes the last group, which alone may end in "=" padding. Returns the byte count written
// to out, or -1.
int decode_last_group(const char* text, char* out) {
  std::int8_t v[4];
  int pad = 0;
  for (int k = 0; k < 4; ++k) {
    const char c = text[k];
    // In the first two positions '=' falls through to kDecode and is rejected, since a group needs
    // two data characters to make one byte.
    if (c == '=' && k >= 2) {
      v[k] = 0;
      ++pad;
      continue;
    }
    if (pad != 0) return -1;  // a data character after "="
    v[k] = kDecode[static_cast<unsigned char>(c)];
    if (v[k] < 0) return -1;
  }
  // "TQ==" gives 0x4D0000 and one byte, "M"; "TR==" gives 0x4D1000, whose stray low bits get it
  // refused.
  const std::uint32_t n = (std::uint32_t(v[0]) << 18) | (std::uint32_t(v[1]) << 12) |
                          (std::uint32_t(v[2]) << 6) | std::uint32_t(v[3]);
  // The leftover bits of the last data character must be zero.
  if ((pad == 2 && (n & 0xFFFF) != 0) || (pad == 1 && (n & 0xFF) != 0)) return -1;
  out[0] = static_cast<char>((n >> 16) & 0xFF);
  out[1] = static_cast<char>((n >> 8) & 0xFF);
  out[2] = static_cast<char>(n & 0xFF);
  return 3 - pad;
}
}  // namespace

// text must not point into out, whose buffer may be reallocated before text is read.
bool base64_decode_strict(std::string_view text, std::string& out) {
  if (text.size() % 4 != 0) return false;
  // Empty text has no last group, so the pointer to it below would fall before the start.
  if (text.empty()) return true;
  const std::size_t start = out.size();
  bool ok = true;
  // One byte of slack: each group is stored as a four-byte word of which three count.
  out.resize_and_overwrite(start + text.size() / 4 * 3 + 1, [&](char* buffer, std::size_t) {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const auto* last = in + text.size() - 4;
    char* to = buffer + start;
    for (; in < last; in += 4, to += 3) {
      const std::uint32_t word =
          kGroup[0][in[0]] | kGroup[1][in[1]] | kGroup[2][in[2]] | kGroup[3][in[3]];
      if ((word & kBadCharacter) != 0) {
        ok = false;
        // The size returned keeps the caller's earlier content and the groups decoded so far.
        // Padding before the last group ends up here too, as kGroup marks '=' bad.
        return static_cast<std::size_t>(to - buffer);
      }
      std::memcpy(to, &word, 4);  // little-endian: the three bytes in order
    }
    const int tail = decode_last_group(reinterpret_cast<const char*>(last), to);
    if (tail < 0) {
      ok = false;
      return static_cast<std::size_t>(to - buffer);
    }
    return static_cast<std::size_t>(to + tail - buffer);
  });
  return ok;
}

}  // namespace common
