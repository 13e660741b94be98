// The menu engine's pure core: `step` applies one session event to a state, `present` makes
// the session response the page draws. Both are functions of their arguments (the clock is
// one of them); the shell around them does the locking, storage and effects.
#pragma once

#include <optional>
#include <string>

#include "common/result.hpp"
#include "host/engine/content.hpp"
#include "host/engine/event.hpp"
#include "host/engine/history_entry.hpp"
#include "host/engine/state.hpp"

namespace host {

// Whether the host's game server runs, as the session response shows it.
struct GameServerStatus {
  bool running = false;
};

// A fresh session: the room page over the default draft and a rotation of one game.
// `id` names the state (a random text) so that contexts of an older state never match.
State initial_state(const Content& content, std::string id, long long now_ms);

// The state after an event, and what the event asks the shell to do.
struct Stepped {
  State state;
  Effects effects;
};

// Applies the event when its sequence is new for its instance and its context still holds
// (the state it was raised on is current, or moved on only by that same instance's earlier
// events); otherwise the state is returned unchanged and nothing is asked. Revision, epoch and
// the selection motion are settled afterwards.
Stepped step(const State& state, const Event& event, const Content& content,
             const HistoryEntries& history, long long now_ms);

// The session response: {"menu": …, "host": {"running", "applied_revision"}, "error": …}.
Json present(const State& state, const Content& content, const HistoryEntries& history,
             const GameServerStatus& host, long long now_ms);

// Counts a change of the menu made by `by` (a console's instance): events raised by other
// consoles on the state before it are no longer applied.
void note_change(State& state, const std::string& by);

// Brings revision and epoch up to date with what `present` would show; `step` calls it, and
// the shell after it changed a state itself (an Apply).
void settle(State& state, const Content& content, const HistoryEntries& history, long long now_ms);

// What "Apply" writes to the game settings file: the draft with the password, the rotation
// and the settings revision.
Json settings_document(const State& state);

}  // namespace host
