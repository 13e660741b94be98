/*
 * Makes text fit for a terminal by replacing or escaping characters that could act on it.
 * printable handles a single line of limited length, printable_lines applies it line by line, and
 * terminal_json treats serialized JSON so that it still parses to the same values.
 */
#include "host/operator/printable.hpp"

#include <cstdio>

#include "host/engine/state.hpp"

namespace host {

std::string printable(std::string_view text, std::size_t limit) {
  const std::u16string wide = to_utf16(std::string(text));
  std::u16string kept;
  std::size_t shown = 0;
  for (std::size_t i = 0; i < wide.size(); ++i) {
    // The limit counts whole characters, and an escape counts as one: with limit 3, "abcd" becomes
    // "abc…" while "abc" stays whole.
    if (shown++ >= limit) {
      kept.push_back(u'…');
      break;
    }
    char32_t c = wide[i];
    std::size_t units = 1;
    // Joins a surrogate pair into one code point, so that it is tested and counted as one
    // character: D83D DE00 becomes 1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      units = 2;
    }
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
      kept.push_back(u'?');
    } else if (is_format_character(c)) {
      char escape[16];
      std::snprintf(escape, sizeof escape, c > 0xFFFF ? "\\U%08X" : "\\u%04X",
                    static_cast<unsigned>(c));
      kept += to_utf16(escape);
    } else {
      kept.append(wide, i, units);
    }
    // Skips the second half of a pair; the loop itself adds the other step.
    i += units - 1;
  }
  return to_utf8(kept);
}

std::string terminal_json(const Json& json) {
  // Bytes that are not valid UTF-8 are replaced; with the library's default handler dump would
  // throw on them.
  const std::string dumped = json.dump(2, ' ', false, Json::error_handler_t::replace);
  std::string out;
  out.reserve(dumped.size());
  for (std::size_t i = 0; i < dumped.size(); ++i) {
    const auto byte = static_cast<unsigned char>(dumped[i]);
    const unsigned next = i + 1 < dumped.size() ? static_cast<unsigned char>(dumped[i + 1]) : 0u;
    if (byte == 0x7F || (byte == 0xC2 && next >= 0x80 && next <= 0x9F)) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte == 0x7F ? 0x7Fu : next);
      out += escape;
      if (byte == 0xC2) ++i;
    } else {
      out.push_back(dumped[i]);
    }
  }
  return out;
}

// printable would turn a line feed into "?", so the text is split there first and the feeds are
// put back. The length limit thus applies to each line, and a last line without a feed gets none.
std::string printable_lines(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    out += printable(text.substr(0, lf)) + (lf == std::string_view::npos ? "" : "\n");
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
  }
  return out;
}

}  // namespace host
