// A request line as gui-session reads it: one JSON object with its "op".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"

namespace host {

// The longest request line taken, without its LF; consoles send at most 8,190 bytes.
inline constexpr std::size_t kMaxRequestBytes = 8192;

struct Request {
  std::string op;
  common::Json body;  // the whole request object
};

// Parses one request line (without its LF); the error is the response's text.
common::Result<Request> parse_request(std::string_view line);

}  // namespace host
