// What the history says of its entries, for the operators' commands and the consoles' history
// screens alike: each entry's result as it stands and what it changed against the entry before.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/engine/history_entry.hpp"
#include "host/engine/settings_text.hpp"
#include "host/engine/state.hpp"

namespace host {

// An entry's result as it stands: an Apply recorded as under way that the state (when one is
// stored) no longer names was left by a tool that ended.
std::string result_as_it_stands(const HistoryEntry& entry, const State* state);

// What entries[index] changed against the entry before it; empty for the oldest kept.
std::vector<std::string> changes_before(const std::vector<HistoryEntry>& entries, std::size_t index,
                                        const SettingsText& text);

}  // namespace host
