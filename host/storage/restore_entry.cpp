/*
 * Restores an entry in a fixed order: read the history, plan the new draft, keep the replaced one,
 * then settle the screens. The resulting state is only returned, and storing it is up to the
 * caller.
 */
#include "host/storage/restore_entry.hpp"

#include "host/engine/engine.hpp"
#include "host/engine/restore.hpp"

namespace host {

common::Result<Restored> restore_entry(const State& current, History& history, long long number,
                                       const Content& content, const SettingsText& text,
                                       const Restorer& who, long long now) {
  auto entries = history.read();
  if (!entries) return common::fail("The history does not read: " + entries.error());
  auto plan = plan_restore(current, *entries, number, content, text, who, now);
  if (!plan) return common::fail(plan.error());
  Restored done{.state = std::move(plan->state),
                .changed = plan->changed,
                .changes = std::move(plan->changes),
                .kept = plan->kept};
  // Nothing is added to the history when the draft already holds these settings.
  if (!done.changed) return done;
  if (plan->keep) {
    // The replaced draft is written before the new state is handed back, so a failure here leaves
    // the current draft in place.
    auto added = history.add(std::move(*plan->keep));
    if (!added) {
      return common::fail("The draft it would replace cannot be kept in the history: " +
                          added.error());
    }
    done.kept = *added;
  }
  // The history screens show the entry just kept.
  auto now_kept = history.read();
  // If the second read fails, the entries read at the start are used and the restore still
  // succeeds.
  settle(done.state, content, now_kept ? *now_kept : *entries, now);
  return done;
}

}  // namespace host
