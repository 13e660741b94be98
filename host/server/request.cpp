#include "host/server/request.hpp"

namespace host {

common::Result<Request> parse_request(std::string_view line) {
  if (line.size() > kMaxRequestBytes) return common::fail("Request line is too long");
  // Bounded as the console reads its lines: nothing that walks a request later may run out of
  // stack on one nested deeper than any real request.
  common::Json body = common::parse_bounded(line);
  if (body.is_discarded()) return common::fail("Request is not valid JSON");
  if (!body.is_object() || !body.contains("op") || !body["op"].is_string()) {
    return common::fail("Request is not an object with an op");
  }
  Request request;
  request.op = body["op"].get<std::string>();
  request.body = std::move(body);
  return request;
}

}  // namespace host
