// What the operators' commands read of the state directory, without a lock and without changing
// it: the stored state, the history, and the settings the game server runs with.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"
#include "host/effects/configuration.hpp"
#include "host/engine/history_entry.hpp"
#include "host/engine/state.hpp"

namespace host {

// The stored state (none before the first console) and the history.
struct Snapshot {
  std::optional<State> state;
  std::vector<HistoryEntry> history;
};

// The error says what is missing or does not read.
common::Result<Snapshot> read_snapshot(const Options& options);

// The result of an entry as it stands: an Apply under way in a state whose tool ended is
// "unfinished".
std::string result_of(const HistoryEntry& entry, const Snapshot& snapshot);

// The settings the game server runs with: those of the newest applied entry of the state's
// applied revision, else the settings file when it holds that revision.
struct Applied {
  std::optional<Json> settings;
  long long entry = 0;
};
Applied applied_settings(const Snapshot& snapshot, const Options& options);

// The entry number of `show` and `restore`, kept or not.
common::Result<const HistoryEntry*> entry_of(const Snapshot& snapshot, long long number);

// The settings of the state's draft, as Apply would write them.
std::optional<Json> draft_settings(const Snapshot& snapshot);

}  // namespace host
