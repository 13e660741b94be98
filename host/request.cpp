/*
 * Turns one line into a Request, checking its length before any parsing and giving each kind of
 * failure its own error text.
 */
#include "host/request.hpp"

namespace host {

common::Result<Request> parse_request(std::string_view line) {
  if (line.size() > kMaxRequestBytes) return common::fail("Request line is too long");
  common::Json body = common::Json::parse(line, nullptr, false);
  if (body.is_discarded()) return common::fail("Request is not valid JSON");
  if (!body.is_object() || !body.contains("op") || !body["op"].is_string()) {
    return common::fail("Request is not an object with an op");
  }
  Request request;
  // Copied out before the move below empties body.
  request.op = body["op"].get<std::string>();
  request.body = std::move(body);
  return request;
}

}  // namespace host
