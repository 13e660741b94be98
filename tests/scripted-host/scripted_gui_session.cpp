// A small scripted stand-in for the host's gui-session, for runs of the real console under
// Xvfb before the reference host tool exists. It speaks the control protocol on stdin/stdout
// (one compact JSON line per request, one response line each, flushed) and keeps a tiny menu
// session: the selection moves with "up"/"down", "details" opens the tips panel and "back"
// closes it, and every change bumps the revision.
#include <chrono>
#include <cstdint>
#include <iostream>
#include <string>

#include "common/json.hpp"

namespace {

using common::Json;

struct Session {
  std::int64_t revision = 1;
  std::int64_t selected = 0;
  std::int64_t epoch = 0;
  Json context = 0;
  Json details = nullptr;  // the tips panel's text while it is open
  static constexpr std::int64_t kRows = 4;
};

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

Json session_response(const Session& s) {
  Json draft = {{"name", "Night shift"},
                {"password_length", 0},
                {"condition", 1},
                {"comment", "Scripted session"}};
  Json menu = {{"page", "room"},
               {"revision", s.revision},
               {"context", s.context},
               {"epoch", s.epoch},
               {"server_time", now_ms()},
               {"selected", s.selected},
               {"scroll", 0},
               {"base_revision", 1},
               {"draft", draft},
               {"rotation", Json::array()}};
  if (!s.details.is_null()) menu["details"] = s.details;
  return {{"menu", menu}, {"host", {{"running", true}, {"applied_revision", 1}}}};
}

void apply_event(Session& s, const Json& event) {
  const std::string action = event.value("action", "");
  if (action == "up") s.selected = (s.selected + Session::kRows - 1) % Session::kRows;
  if (action == "down") s.selected = (s.selected + 1) % Session::kRows;
  if (action == "details") s.details = "Scripted session: keys reach the host and come back.";
  if (action == "back") s.details = nullptr;
  if (action == "select" || action == "activate") {
    s.selected = event.value("index", s.selected);
  }
  ++s.revision;
  s.context = s.revision;
}

Json answer(Session& s, const Json& request) {
  if (!request.is_object() || !request.contains("op")) {
    return {{"ok", false}, {"error", "Request has no op"}};
  }
  const std::string op = request["op"].is_string() ? request["op"].get<std::string>() : "";
  if (op == "snapshot") return {{"ok", true}, {"value", session_response(s)}};
  if (op == "session") {
    if (request.contains("event")) apply_event(s, request["event"]);
    return {{"ok", true}, {"value", session_response(s)}};
  }
  if (op == "ui_ready" || op == "ui" || op == "native_feed") {
    return {{"ok", true}, {"value", nullptr}};
  }
  return {{"ok", false}, {"error", "Unknown request: " + op}};
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  Session session;
  session.epoch = now_ms();
  std::string line;
  while (std::getline(std::cin, line)) {
    const Json request = Json::parse(line, nullptr, /*allow_exceptions=*/false);
    const Json response = request.is_discarded()
                              ? Json{{"ok", false}, {"error", "Request is not JSON"}}
                              : answer(session, request);
    std::cout << common::compact_json(response) << '\n' << std::flush;
  }
}
