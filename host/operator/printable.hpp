// Text from outside (a console's report, a hand-edited file) as the operators' commands print it
// on a terminal.
#pragma once

#include <string>
#include <string_view>

#include "common/json.hpp"

namespace host {

// A control character would be the terminal's command, so each becomes "?"; a format or bidi
// character (which could reorder or hide what is shown) is shown as its escape, "\u202E";
// texts longer than `limit` characters are cut.
std::string printable(std::string_view text, std::size_t limit = std::string::npos);
// Several lines of such text, each made printable.
std::string printable_lines(std::string_view text);
// JSON for a terminal: the dump escapes C0 controls; DEL and the C1 controls (U+0080–U+009F),
// which terminals also obey, are escaped too.
std::string terminal_json(const common::Json& json);

}  // namespace host
