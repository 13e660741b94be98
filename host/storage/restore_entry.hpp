// A history entry brought back as the session's draft (engine/restore.hpp), the draft it
// replaces kept in the history first so that the restore can be undone.
#pragma once

#include <string>
#include <vector>

#include "common/result.hpp"
#include "host/engine/content.hpp"
#include "host/engine/restore.hpp"
#include "host/engine/settings_text.hpp"
#include "host/engine/state.hpp"
#include "host/storage/history.hpp"

namespace host {

struct Restored {
  State state;
  bool changed = false;              // false when the draft held those settings already
  std::vector<std::string> changes;  // from the draft replaced to the entry's settings
  long long kept = 0;                // the entry holding the replaced draft, 0 when unchanged
};

// With the state's lock held: entry `number` of the history, as it is now, becomes the draft of
// `current`. The draft it replaces is kept in the history first, unless an entry holds exactly
// those settings already, so that restoring that entry undoes it. Fails with the reason when the
// entry is not kept, its settings do not fit or the replaced draft cannot be kept.
common::Result<Restored> restore_entry(const State& current, History& history, long long number,
                                       const Content& content, const SettingsText& text,
                                       const Restorer& who, long long now_ms);

}  // namespace host
