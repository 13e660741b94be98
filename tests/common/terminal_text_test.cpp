#include "common/terminal_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using common::escape_for_terminal;

TEST(EscapeForTerminal, ControlsBecomeVisibleAndTextStays) {
  struct Case {
    std::string bytes;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"Permission denied (publickey).", "Permission denied (publickey)."},
      {"Grüße · 東京 ✓ \\x1b", "Grüße · 東京 ✓ \\x1b"},  // text and a typed backslash stay
      // OSC 52 (write the clipboard), a window title, clear screen, a bell.
      {"\x1b]52;c;ZWNobyBoaQ==\x07", "\\x1b]52;c;ZWNobyBoaQ==\\x07"},
      {"\x1b]0;title\x1b\\", R"(\x1b]0;title\x1b\)"},
      {"\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"tab\there\r\nnext", R"(tab\x09here\x0d\x0anext)"},
      {"\x7f", "\\x7f"},
      // C1 controls, encoded (CSI, OSC) and as raw bytes, which some terminals obey too.
      {"\xc2\x9b"
       "31m",
       "\\x9b31m"},
      {"\xc2\x9d"
       "0;x",
       "\\x9d0;x"},
      {"\x9b"
       "31m",
       "\\x9b31m"},
      // Invalid UTF-8: a lone continuation, an overlong ESC, a surrogate, a cut sequence.
      {"\x80", "\\x80"},
      {"\xc0\x9b", "\\xc0\\x9b"},
      {"\xed\xa0\x80", R"(\xed\xa0\x80)"},
      {"ab\xe6\x9d", "ab\\xe6\\x9d"},
      // Text that would be shown in another order than it is read.
      {"file\u202Etxt.sh", "file\\u202etxt.sh"},
      {"\u2066x\u2069\u2028", R"(\u2066x\u2069\u2028)"},
      // Text that is there but not seen: zero-width characters, a byte order mark, a soft hyphen,
      // tags (which spell a hidden word) past the first plane.
      {"ad\u200bmin\u2060\ufeff", R"(ad\u200bmin\u2060\ufeff)"},
      {"re\u00adboot", R"(re\u00adboot)"},
      {"ok\U000E0041\U000E007F", R"(ok\U000e0041\U000e007f)"},
      {"\u00a0", "\u00a0"},  // the first character after the C1 range is printable
  };
  for (const Case& c : cases) EXPECT_EQ(escape_for_terminal(c.bytes), c.shown) << c.shown;
}

}  // namespace
