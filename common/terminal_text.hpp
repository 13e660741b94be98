// Bytes from elsewhere (a host, ssh's error output) shown on a terminal: every byte or
// character that a terminal would take as a command, or that would hide or reorder what is
// shown, is written out visibly instead, so the text can never drive the terminal.
#pragma once

#include <string>
#include <string_view>

namespace common {

// One line of text as it is safe to print: C0 controls (line feeds included), DEL and C1
// controls become "\x1b", "\x7f", "\x9b" (the code point in hex); format characters become
// "\u202e" or "\U000e0041"; a byte that is not part of valid UTF-8 becomes "\xff". A backslash
// stays as it is. Printable text, UTF-8 included, is unchanged.
std::string escape_for_terminal(std::string_view bytes);

// Unicode's format characters (category Cf: bidi controls, zero-width characters, tags…) and
// the line and paragraph separators: invisible, and able to reorder or hide the text around
// them.
bool is_format_character(char32_t c);

}  // namespace common
