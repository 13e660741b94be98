/*
 * Carries an Apply from its recorded start to its recorded outcome, with the state's `applying`
 * record tying the steps together. begin fills in that record and returns the apply lock, which
 * the caller must hold until run returns. run writes the file and runs the hook, then files the
 * outcome through the store, provided the same record is still there. A record found while the
 * apply lock is free belongs to a tool that has ended; begin and settle_abandoned both close it
 * from what the history says.
 */
#include "host/effects/apply.hpp"

#include <iostream>

#include "common/atomic_file.hpp"
#include "host/effects/run.hpp"
#include "host/engine/engine.hpp"
#include "host/system/clock.hpp"

namespace host {

namespace {

constexpr auto kHookTimeout = std::chrono::seconds(10);
constexpr std::size_t kShownLineBytes = 200;

// The hook's last line of output, as the reason shown to the operator.
std::string hook_failure(const RunResult& run) {
  if (!run.started) return "Apply hook could not be started";
  if (run.timed_out) return "Apply hook timed out";
  std::string output = run.output;
  while (!output.empty() &&
         (output.back() == '\n' || output.back() == '\r' || output.back() == ' ')) {
    output.pop_back();
  }
  // Trailing line ends and spaces are gone by now, so "reading\ndisk full\r\n" yields "disk full".
  // Output with nothing else in it falls back to the exit status.
  const std::size_t line = output.rfind('\n');
  std::string last = line == std::string::npos ? output : output.substr(line + 1);
  if (last.size() > kShownLineBytes) last.resize(kShownLineBytes);
  return last.empty() ? "Apply hook failed with status " + std::to_string(run.exit_status)
                      : "Apply hook failed: " + last;
}

}  // namespace

Applier::Applier(const Options& options, std::shared_ptr<const Content> content, Store& store)
    : options_(options),
      content_(std::move(content)),
      store_(store),
      history_(store.dir(), options.history_entries, store.dir_fd()) {}

common::Result<FileLock> Applier::begin(State& state, const Operator& by) {
  auto lock = store_.try_lock_apply();
  if (!lock) return common::fail(kApplyBusy);
  // Holding the apply lock shows that no tool is still working on this record, so it is settled
  // before a new one takes its place.
  if (state.applying) settle_abandoned_in(state);
  const long long now = now_ms();
  HistoryEntry started;
  started.time = utc_time(now);
  started.user = by.user;
  started.instance = by.instance;
  started.result = history_result::kApplying;
  started.restored_from = by.restored_from;
  started.settings = settings_document(state);
  auto entry = history_.add(std::move(started));
  // The state gets its new `applying` only after the entry exists, so a failure here leaves no
  // Apply under way.
  if (!entry)
    return common::fail("Apply was not started: its history entry cannot be kept: " +
                        entry.error());
  state.applying = Applying{.revision = state.settings_revision, .started = now, .entry = *entry};
  return std::move(*lock);
}

// The settings are those of the state the Apply was chosen in, whatever the consoles changed
// since.
common::Result<StateRef> Applier::run(const State& started) {
  // `started` must come from a successful begin: an empty `applying` must not be dereferenced.
  const Applying applying = *started.applying;
  std::string error;
  std::string output;
  const std::string text = common::compact_json(settings_document(started)) + "\n";
  // Every writer of the settings file holds the apply lock: what is left beside it is a killed
  // writer's.
  common::remove_left_temporaries(options_.settings_file);
  // When the write fails the hook is not run, and the write's error becomes the outcome.
  if (auto written = common::write_file_atomically(options_.settings_file, text, 0600); !written) {
    error = written.error();
  } else if (!options_.apply_hook.empty()) {
    std::vector<std::string> argv = options_.apply_hook;
    argv.push_back(options_.settings_file.string());
    const RunResult run = run_program(argv, kHookTimeout, /*capture_output=*/true);
    if (run.exit_status != 0) {
      error = hook_failure(run);
      output = run.output;
    }
  }
  return store_.update([&](const State& current) {
    State next = current;
    // The state may have moved on while the hook ran. If its record is no longer this Apply's, the
    // outcome is dropped and the state stays as it is.
    if (!next.applying || *next.applying != applying) return next;
    const char* result = error.empty() ? history_result::kApplied : history_result::kFailed;
    // A history that cannot be written is only logged; the state still takes the outcome.
    if (auto kept = history_.finish(applying.entry, result, error, output); !kept) {
      std::cerr << "gui-session: the outcome of Apply " << applying.entry
                << " could not be kept in the history: " << kept.error() << "\n";
    }
    next.applying.reset();
    next.apply_error = error;
    // If the settings were at revision 7 when begin ran and are at 9 now, the applied revision
    // becomes 7, so the later edits do not count as applied.
    if (error.empty()) next.applied_revision = applying.revision;
    settle(next, *content_, history_now(), now_ms());
    return next;
  });
}

common::Result<StateRef> Applier::settle_abandoned(StateRef state) {
  const auto lock = store_.try_lock_apply();
  if (!lock) return state;  // its tool is still at it
  // The apply lock is held through the update, so no new Apply can begin in between. `applying` is
  // tested again on the current state because the caller's may be out of date.
  return store_.update([&](const State& current) {
    State next = current;
    if (next.applying) {
      settle_abandoned_in(next);
      settle(next, *content_, history_now(), now_ms());
    }
    return next;
  });
}

HistoryEntries Applier::history_now() const {
  auto entries = history_.read();
  return entries ? std::move(*entries) : HistoryEntries();
}

void Applier::settle_abandoned_in(State& state) {
  // Copied before the reset, since the entry number and revision are needed below.
  const Applying applying = *state.applying;
  state.applying.reset();
  // Its tool may have ended after it had kept the outcome in the history.
  if (auto entries = history_.read(); entries && applying.entry > 0) {
    const HistoryEntry* entry = find_entry(*entries, applying.entry);
    if (entry &&
        (entry->result == history_result::kApplied || entry->result == history_result::kFailed)) {
      state.apply_error = entry->error;
      if (entry->result == history_result::kApplied) state.applied_revision = applying.revision;
      return;
    }
  }
  state.apply_error = kApplyAbandoned;
  // An entry number of 0 or less has no history entry to look up or mark, so only the state tells
  // of the abandoned Apply.
  if (applying.entry > 0) {
    if (auto kept = history_.finish(applying.entry, history_result::kUnfinished,
                                    std::string(kApplyAbandoned), "");
        !kept) {
      std::cerr << "gui-session: Apply " << applying.entry
                << " could not be marked unfinished in the history: " << kept.error() << "\n";
    }
  }
}

}  // namespace host
