// JSON as the console writes it: compact, object members in ascending byte order of their
// keys. nlohmann::json keeps objects in a std::map<std::string, …>, whose order is exactly
// that, and dump() without indent is compact.
#pragma once

#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace common {

using Json = nlohmann::json;

// The deepest nesting of arrays and objects the console reads from outside (a host's response
// line, a page message). Everything that walks a value, recursive writers and copies included,
// then stays far inside any thread's stack.
inline constexpr std::size_t kMaxJsonDepth = 512;

// One JSON value filling the whole text (whitespace around it allowed), nested at most
// kMaxJsonDepth deep; a discarded value when the text is anything else.
Json parse_bounded(std::string_view text);

// Why a text holds no value that parse_bounded accepts: nested deeper than kMaxJsonDepth, or
// not JSON, in nlohmann's words ("[json.exception.parse_error.101] parse error at line 1,
// column 2: …").
struct JsonRefusal {
  bool too_deep = false;
  std::string text;
};

// The same value, or why there is none. With `comments`, /* … */ and // comments count as
// whitespace, for files a person writes.
std::expected<Json, JsonRefusal> parse_bounded_or_why(std::string_view text, bool comments = false);

// Compact text of a value. Invalid UTF-8 in strings is replaced rather than thrown on, so
// encoding never fails.
std::string compact_json(const Json& value);

// Appends the compact text of a value to an existing buffer (keeps its capacity, so the
// caller decides where the bytes live and can wipe them afterwards).
void append_compact_json(std::string& out, const Json& value);

}  // namespace common
