/*
 * Converts bytes to lowercase hex and checks text against the same digit table, so whatever to_hex
 * writes passes is_lower_hex.
 */
#include "common/hex.hpp"

#include <openssl/rand.h>

#include <vector>

namespace common {

namespace {

constexpr std::string_view kDigits = "0123456789abcdef";

}  // namespace

std::string to_hex(std::span<const unsigned char> bytes) {
  std::string out;
  out.reserve(2 * bytes.size());
  for (const unsigned char b : bytes) {
    // High four bits first: 0x1f gives "1", then "f".
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0xF]);
  }
  return out;
}

std::optional<std::string> random_hex(std::size_t count) {
  std::vector<unsigned char> bytes(count);
  // RAND_bytes reports success only as 1; otherwise the buffer must not be used.
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return std::nullopt;
  return to_hex(bytes);
}

bool is_lower_hex(std::string_view text) {
  return text.find_first_not_of(kDigits) == std::string_view::npos;
}

}  // namespace common
