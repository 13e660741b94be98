// JSON as the console writes it: compact, object members in ascending byte order of their
// keys. nlohmann::json keeps objects in a std::map<std::string, …>, whose order is exactly
// that, and dump() without indent is compact.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace common {

using Json = nlohmann::json;

// Compact text of a value. Invalid UTF-8 in strings is replaced rather than thrown on, so
// encoding never fails.
std::string compact_json(const Json& value);

// Appends the compact text of a value to an existing buffer (keeps its capacity, so the
// caller decides where the bytes live and can wipe them afterwards).
void append_compact_json(std::string& out, const Json& value);

}  // namespace common
