// How the operators' commands word a history entry: its time, who made it, its result.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "host/engine/history_entry.hpp"

namespace host {

inline constexpr std::size_t kShownInstanceChars = 8;

// "2025-06-01T12:03:04Z" as "2025-06-01 12:03:04 UTC".
std::string shown_time(const std::string& time);
// "42 s ago", "3 min ago".
std::string ago(long long ms);
// The user, and the console's instance or "(command line)".
std::string who(const std::string& user, const std::string& instance);
Json text_or_null(const std::string& text);
// The texts made printable, between separators.
std::string joined(const std::vector<std::string>& texts, const char* separator);
// An entry's result (as it stands) in words, with the entry it restored.
std::string result_text(const HistoryEntry& entry, const std::string& result);
// An entry as --json shows it, with its result as it stands and its changes.
Json entry_json(const HistoryEntry& entry, const std::string& result,
                const std::vector<std::string>& changes);

}  // namespace host
