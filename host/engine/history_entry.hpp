// One entry of the history of Applies (storage/history.hpp keeps them in history.json): an
// Apply, or a draft kept before a restore, with the settings it applied or held.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/json.hpp"

namespace host {

using common::Json;

// What an entry says about its Apply.
namespace history_result {
inline constexpr const char* kApplying = "applying";  // under way, or its tool ended first
inline constexpr const char* kApplied = "applied";
inline constexpr const char* kFailed = "failed";
inline constexpr const char* kUnfinished = "unfinished";  // its gui-session ended while applying
inline constexpr const char* kKept = "kept";              // a draft kept before a restore
}  // namespace history_result

struct HistoryEntry {
  long long number = 0;
  std::string time;             // UTC, "2025-06-01T12:03:04Z"
  std::string user;             // the login user (who ran sudo, when the tool runs through it)
  std::string instance;         // the console's instance; empty for the command line
  std::string result;           // one of history_result
  std::string error;            // why the Apply failed or did not finish
  std::string output;           // the end of a failed hook's output
  long long restored_from = 0;  // the entry whose settings a restore brought back, 0 for none
  Json settings;                // the settings document (engine.hpp: settings_document)

  bool is_apply() const { return result != history_result::kKept; }
};

Json to_json(const HistoryEntry& entry);
std::optional<HistoryEntry> history_entry_from_json(const Json& json);

// The time text of host milliseconds since the epoch.
std::string utc_time(long long ms);

// The kept Applies, oldest first, as the shell read them from history.json: the history
// screens' rows.
using HistoryEntries = std::vector<HistoryEntry>;

// The entry of that number, when kept.
inline const HistoryEntry* find_entry(const std::vector<HistoryEntry>& entries, long long number) {
  const auto it = std::find_if(entries.begin(), entries.end(),
                               [&](const HistoryEntry& entry) { return entry.number == number; });
  return it == entries.end() ? nullptr : &*it;
}

}  // namespace host
