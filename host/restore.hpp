// Settings kept in the history brought back: a settings document, as Apply writes it, becomes
// the session's draft, password and rotation, as if a console had edited them there, so that
// every console shows them with its "not applied" notice, ready to Apply.
#pragma once

#include <string>

#include "common/json.hpp"
#include "common/result.hpp"
#include "host/content.hpp"
#include "host/engine.hpp"
#include "host/history.hpp"
#include "host/settings_text.hpp"
#include "host/state.hpp"

namespace host {

// Whether the state's draft, password and rotation are those of `settings`.
bool holds_settings(const State& state, const Json& settings);

// The state with `settings` as its draft, password and rotation, the change counted as made by
// `by`. A text editor or a rotation picker open over the old values is closed. An error says
// what does not fit when the document does not have the shape of this tool's draft (written by
// another version of the tool, or edited by hand).
common::Result<State> restore_settings(const State& state, const Json& settings,
                                       const Content& content, const HistoryEntries& history,
                                       const std::string& by, long long now_ms);

// Who restores: the login user, the console's instance (empty for the command line) and who the
// change of the menu counts as made by.
struct Restorer {
  std::string user;
  std::string instance;
  std::string by;
};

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
