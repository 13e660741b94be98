/*
 * Rewrites untrusted bytes so that a terminal shows them rather than obeys them. The escaper walks
 * the input from the front, settling ASCII by the byte alone and passing anything from 0x80 up to
 * a UTF-8 decoder. The decoded code point then decides between an escape and an unchanged copy,
 * with a range table picking out the invisible characters.
 */
#include "common/terminal_text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <utility>

namespace common {

namespace {

void append_code(std::string& out, const char* format, unsigned value) {
  // The longest escape, "\U" with eight digits, takes 10 characters plus the terminator.
  char text[12];
  std::snprintf(text, sizeof text, format, value);
  out += text;
}

// The length of the valid UTF-8 sequence at the start of `bytes` and its code point; 0 when
// it is not one (overlong forms, surrogates and values past U+10FFFF included).
std::size_t utf8_sequence(std::string_view bytes, char32_t& code) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t minimum = 0;
  // 0xC0 and 0xC1 could only start overlong forms, so two-byte leads begin at 0xC2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  // The lead alone does not rule out every bad form: E0 80 80 decodes to 0, below the three-byte
  // minimum 0x800.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string escape_for_terminal(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const auto lead = static_cast<unsigned char>(bytes.front());
    if (lead < 0x20 || lead == 0x7F) {
      append_code(out, "\\x%02x", lead);
      bytes.remove_prefix(1);
      continue;
    }
    if (lead < 0x80) {
      out += bytes.front();
      bytes.remove_prefix(1);
      continue;
    }
    char32_t code = 0;
    const std::size_t length = utf8_sequence(bytes, code);
    if (length == 0) {
      append_code(out, "\\x%02x", lead);
      // Dropping just the lead gets the next byte examined afresh: in E2 1B, the escape byte still
      // comes out as "\x1b".
      bytes.remove_prefix(1);
    } else {
      // Valid sequences start at 0x80, so this catches exactly the C1 controls: C2 9B prints as
      // "\x9b".
      if (code < 0xA0) {
        append_code(out, "\\x%02x", static_cast<unsigned>(code));
      } else if (is_format_character(code)) {
        append_code(out, code > 0xFFFF ? "\\U%08x" : "\\u%04x", static_cast<unsigned>(code));
      } else {
        out.append(bytes.substr(0, length));
      }
      bytes.remove_prefix(length);
    }
  }
  return out;
}

bool is_format_character(char32_t c) {
  // Category Cf of Unicode 15, and U+2028/U+2029.
  static constexpr std::pair<char32_t, char32_t> kRanges[] = {
      {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
      {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
      {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
      {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
      {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
      {0xE0020, 0xE007F}};
  return std::any_of(std::begin(kRanges), std::end(kRanges),
                     [c](const auto& range) { return c >= range.first && c <= range.second; });
}

}  // namespace common
