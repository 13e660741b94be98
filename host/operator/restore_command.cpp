/*
 * Puts a history entry's settings back as the draft and, with --apply, runs an Apply of them at
 * once. `restore` first refuses what a plain read can rule out, then changes the state in one
 * `store->update` call, where the Apply is also begun, and runs that Apply after the update has
 * returned. What it learns goes from `Outcome`, made inside the update, to `Done`, which `print`
 * turns into text or JSON. `restore_command` prints that answer before it reports a failed Apply.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>

#include "host/effects/apply.hpp"
#include "host/engine/engine.hpp"
#include "host/operator/commands.hpp"
#include "host/operator/entry_text.hpp"
#include "host/storage/restore_entry.hpp"
#include "host/storage/store.hpp"
#include "host/system/account.hpp"
#include "host/system/clock.hpp"

namespace host {

namespace {

// Who a restore's change of the menu counts as made by: no console's instance.
constexpr const char* kRestoreBy = "gui-session restore";

// What the restore made of the state under its lock, besides the next state.
struct Outcome {
  bool changed = false;
  std::vector<std::string> changes;  // from the draft replaced to the entry's settings
  long long kept = 0;                // the entry now holding the replaced draft
  // Set only with --apply; it leaves the update with the outcome so that the lock is still held
  // while the Apply runs.
  std::optional<FileLock> apply_lock;
};

// What a restore did: the draft's change, where the replaced draft is kept, and the Apply's
// outcome when it applied.
struct Done {
  bool changed = false;
  std::vector<std::string> changes;
  long long kept = 0;
  // Stays null unless an Apply was run, so JSON output can tell "no Apply" from an entry number.
  Json applied_entry = nullptr;
  std::string apply_error;
};

common::Result<Done> restore(const CommandContext& ctx) {
  // Files written by root in the tool's directory would lock the tool out of them.
  struct stat dir_info {};
  // A directory that does not exist makes `stat` fail, so the check passes and `read_snapshot`
  // below says what is missing.
  if (::geteuid() == 0 && ::stat(ctx.options.state_dir.c_str(), &dir_info) == 0 &&
      dir_info.st_uid != 0) {
    const std::string owner = user_name(dir_info.st_uid);
    return common::fail("The state directory " + ctx.options.state_dir.string() + " belongs to " +
                        owner + ": run restore as " + owner + " (sudo -u " + owner +
                        " gui-session restore …), or name " + owner +
                        " with \"user\" in the configuration file");
  }
  // Read before the store is opened, so that a missing directory or an unknown entry number ends
  // the command early. The restore itself works on `applier.history()` and the state handed to the
  // update, not on this earlier read.
  auto snapshot = read_snapshot(ctx.options);
  if (!snapshot) return common::fail(snapshot.error());
  if (auto found = entry_of(*snapshot, ctx.command.number); !found)
    return common::fail(found.error());
  // The content outlives the applier: shared without being owned.
  const std::shared_ptr<const Content> shared(std::shared_ptr<const Content>(), &ctx.content);
  auto store = Store::open(ctx.options.state_dir,
                           [&] { return initial_state(ctx.content, new_state_id(), now_ms()); });
  if (!store) return common::fail(store.error());
  // Declared after `shared` and `store`, which it is given, and so destroyed before them.
  Applier applier(ctx.options, shared, *store);

  auto stored =
      store->update<Outcome>([&](const State& current) -> common::Result<Changed<Outcome>> {
        auto restored = restore_entry(
            current, applier.history(), ctx.command.number, ctx.content, ctx.text,
            Restorer{.user = ctx.invocation.login_user, .instance = "", .by = kRestoreBy},
            now_ms());
        if (!restored) return common::fail(restored.error());
        Changed<Outcome> changed{std::move(restored->state),
                                 {.changed = restored->changed,
                                  .changes = std::move(restored->changes),
                                  .kept = restored->kept,
                                  .apply_lock = std::nullopt}};
        // Not tied to `changed`: an entry that already is the draft is still applied when --apply
        // asks for it.
        if (ctx.command.apply) {
          // Begun on the next state before that state is returned, so the restored draft and the
          // record of the Apply under way are stored as one change.
          auto lock = applier.begin(changed.state,
                                    Operator{ctx.invocation.login_user, "", ctx.command.number});
          if (!lock)
            return common::fail(lock.error() +
                                (changed.outcome.changed ? "; nothing was restored" : ""));
          changed.outcome.apply_lock.emplace(std::move(*lock));
        }
        return changed;
      });
  if (!stored) return common::fail(stored.error());
  // Refers into `stored`, which keeps the apply lock until this function returns, after
  // `applier.run` is done.
  Outcome& restored = stored->second;
  Done done{.changed = restored.changed,
            .changes = std::move(restored.changes),
            .kept = restored.kept,
            .applied_entry = nullptr,
            .apply_error = {}};
  if (restored.apply_lock && stored->first->applying) {
    // Taken from the state stored before the run, the one known here to have `applying` set.
    const long long entry = stored->first->applying->entry;
    auto after = applier.run(*stored->first);
    // Reached when the outcome could not be stored. An Apply that ran and failed is no error here:
    // its text is in the new state's `apply_error` and goes into the answer.
    if (!after) return common::fail("The Apply's outcome could not be recorded: " + after.error());
    done.apply_error = (*after)->apply_error;
    done.applied_entry = entry;
  }
  return done;
}

void print(const CommandContext& ctx, const Done& done) {
  // The names bind by position, so they must follow the order of `Done`'s members.
  const auto& [changed, changes, kept, applied_entry, apply_error] = done;
  if (ctx.command.json) {
    // `kept` is 0 when no draft was replaced and is then given as null; `apply_error` is null
    // whenever --apply was not asked for.
    ctx.print({{"restored", ctx.command.number},
               {"changed", changed},
               {"changes", changes},
               {"kept", kept > 0 ? Json(kept) : Json(nullptr)},
               {"apply_entry", applied_entry},
               {"apply_error", ctx.command.apply ? text_or_null(apply_error) : Json(nullptr)}});
  } else {
    const std::string n = std::to_string(ctx.command.number);
    if (!changed) {
      ctx.out << "Entry " << n << "'s settings are already the draft.\n";
    } else {
      ctx.out << "Entry " << n << "'s settings are now the draft: " << joined(changes, "; ")
              << ".\n";
      ctx.out << "The draft they replaced is entry " << kept << " (gui-session restore " << kept
              << " brings it back).\n";
      if (!ctx.command.apply)
        ctx.out << "Every console shows them as not applied; choose Apply there, or restore with "
                   "--apply.\n";
    }
    // Stands outside the branch above, so an entry that was already the draft still gets its
    // Apply's outcome told.
    if (ctx.command.apply) {
      ctx.out << (apply_error.empty() ? "Applied" : "Apply failed: " + printable(apply_error))
              << " (history entry " << applied_entry.dump() << ").\n";
    }
  }
}

}  // namespace

common::Status restore_command(const CommandContext& ctx) {
  auto done = restore(ctx);
  if (!done) return common::fail(done.error());
  // Printed first, so that the operator learns what became of the draft even when the Apply failed
  // and the command ends in failure.
  print(ctx, *done);
  // A failed Apply has been told in the answer already.
  if (!done->apply_error.empty()) return common::fail("");
  return {};
}

}  // namespace host
