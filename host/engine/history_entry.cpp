/*
 * Converts history entries to JSON and back and formats their time. Reading is stricter than
 * writing: an entry that lacks a required member is given up whole, not filled with defaults.
 */
#include "host/engine/history_entry.hpp"

#include <ctime>

namespace host {

Json to_json(const HistoryEntry& e) {
  return {{"number", e.number},    {"time", e.time},
          {"user", e.user},        {"instance", e.instance},
          {"result", e.result},    {"error", e.error},
          {"output", e.output},    {"restored_from", e.restored_from},
          {"settings", e.settings}};
}

std::optional<HistoryEntry> history_entry_from_json(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  // `at` throws on a missing member and `get` on a wrong type; both end as nullopt. Only error,
  // output and restored_from may be absent.
  try {
    HistoryEntry e;
    e.number = j.at("number").get<long long>();
    e.time = j.at("time").get<std::string>();
    e.user = j.at("user").get<std::string>();
    e.instance = j.at("instance").get<std::string>();
    e.result = j.at("result").get<std::string>();
    e.error = j.value("error", "");
    e.output = j.value("output", "");
    e.restored_from = j.value("restored_from", 0LL);
    e.settings = j.at("settings");
    if (e.number < 1 || !e.settings.is_object()) return std::nullopt;
    return e;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

std::string utc_time(long long ms) {
  // Milliseconds are dropped: 1748779384999 gives "2025-06-01T12:03:04Z".
  const auto seconds = static_cast<std::time_t>(ms / 1000);
  std::tm parts{};
  ::gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

}  // namespace host
