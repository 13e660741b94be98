// Apply, for a console's "Apply" and for an operator's `restore --apply` alike: the game
// settings file is written, the apply hook runs, and only when it succeeds does the applied
// revision move on. Every Apply is kept in the history (history.hpp), with who started it.
//
// It runs in three steps so that no console waits for the hook: under the state's lock the
// state records what is being applied and the history gets its entry (begin); without the lock
// the settings file is written and the hook runs (run); under the lock again the outcome goes
// into the state and the entry. The apply lock, held throughout, makes one Apply at a time.
#pragma once

#include <optional>
#include <string>

#include "common/result.hpp"
#include "host/effects/configuration.hpp"
#include "host/engine/content.hpp"
#include "host/engine/engine.hpp"
#include "host/storage/history.hpp"
#include "host/storage/store.hpp"

namespace host {

// What another Apply's refusal and an Apply whose tool ended say.
inline constexpr std::string_view kApplyBusy =
    "Another console's Apply is under way: choose Apply again when it has finished";
inline constexpr std::string_view kApplyAbandoned =
    "The last Apply did not finish (its gui-session ended while applying): choose Apply again";

// Who starts an Apply: the login user and the console's instance (empty for the command line).
struct Operator {
  std::string user;
  std::string instance;
  long long restored_from = 0;  // the history entry a restore brought back
};

class Applier {
 public:
  Applier(const Options& options, std::shared_ptr<const Content> content, Store& store);

  // Called with the state's lock held, on a state whose Apply was chosen: takes the apply lock
  // without waiting and records the Apply in the state and the history, and returns the lock;
  // or leaves the state's Apply unstarted and says why.
  common::Result<FileLock> begin(State& state, const Operator& by);
  // Without the state's lock, holding the apply lock: writes the settings and runs the hook for
  // the Apply that `started` records, then records the outcome.
  common::Result<StateRef> run(const State& started);
  // A state whose Apply was left by a tool that ended before it finished says so (or, when
  // that tool had recorded the outcome in the history already, takes it from there).
  common::Result<StateRef> settle_abandoned(StateRef state);

  History& history() { return history_; }
  // The kept entries as they are now; none when the history does not read (the next Apply sets
  // it aside).
  HistoryEntries history_now() const;

 private:
  // With the state's lock held: ends the state's abandoned Apply.
  void settle_abandoned_in(State& state);

  const Options& options_;
  std::shared_ptr<const Content> content_;
  Store& store_;
  History history_;
};

}  // namespace host
