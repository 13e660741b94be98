// Settings kept in the history brought back: a settings document, as Apply writes it, becomes
// the session's draft, password and rotation, as if a console had edited them there, so that
// every console shows them with its "not applied" notice, ready to Apply.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"
#include "host/engine/content.hpp"
#include "host/engine/engine.hpp"
#include "host/engine/history_entry.hpp"
#include "host/engine/settings_text.hpp"
#include "host/engine/state.hpp"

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

// What restoring entry `number` of `entries` over `current` comes to, before anything is kept:
// the state with the entry's settings as its draft and what changes; the draft it replaces is
// named by the entry that holds exactly those settings, or is to be kept as a new one.
struct RestorePlan {
  State state;                       // `current` itself when it held those settings already
  bool changed = false;              // false when the draft held those settings already
  std::vector<std::string> changes;  // from the draft replaced to the entry's settings
  long long kept = 0;                // the entry holding the replaced draft already, 0 for none
  std::optional<HistoryEntry> keep;  // else the replaced draft, to be kept in the history
};

// Fails with the reason when the entry is not kept or its settings do not fit.
common::Result<RestorePlan> plan_restore(const State& current, const HistoryEntries& entries,
                                         long long number, const Content& content,
                                         const SettingsText& text, const Restorer& who,
                                         long long now_ms);

}  // namespace host
