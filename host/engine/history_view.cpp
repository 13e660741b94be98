/*
 * Derives what the history shows about an entry from the entry, its predecessor and the current
 * state, without altering the stored record.
 */
#include "host/engine/history_view.hpp"

namespace host {

std::string result_as_it_stands(const HistoryEntry& entry, const State* state) {
  if (entry.result != history_result::kApplying) return entry.result;
  // With no state, or one applying another entry, a recorded "applying" is reported as unfinished.
  const bool under_way = state && state->applying && state->applying->entry == entry.number;
  return under_way ? entry.result : history_result::kUnfinished;
}

std::vector<std::string> changes_before(const std::vector<HistoryEntry>& entries, std::size_t index,
                                        const SettingsText& text) {
  if (index == 0 || index >= entries.size()) return {};
  return text.changes(entries[index - 1].settings, entries[index].settings);
}

}  // namespace host
