// Lowercase hexadecimal, the one form the console writes bytes in: digests, the names of
// temporary files, the state's generations and ids.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace common {

// Two lowercase hexadecimal digits a byte, most significant first.
std::string to_hex(std::span<const unsigned char> bytes);

// `count` random bytes (OpenSSL's RAND_bytes) in lowercase hex; nullopt when no randomness is to
// be had.
std::optional<std::string> random_hex(std::size_t count);

// Whether every character of `text` is a lowercase hexadecimal digit (true for "").
bool is_lower_hex(std::string_view text);

}  // namespace common
