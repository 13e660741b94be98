// Settings kept in the history brought back: a settings document, as Apply writes it, becomes
// the session's draft, password and rotation, as if a console had edited them there, so that
// every console shows them with its "not applied" notice, ready to Apply.
#pragma once

#include <string>

#include "common/json.hpp"
#include "common/result.hpp"
#include "host/engine/content.hpp"
#include "host/engine/engine.hpp"
#include "host/engine/history_entry.hpp"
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

}  // namespace host
