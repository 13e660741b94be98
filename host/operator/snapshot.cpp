/*
 * Reads the stored state and the history into one `Snapshot` and answers the operators' questions
 * from it. `read_snapshot` comes first; the other functions work on its result, and
 * `applied_settings` alone goes back to disk, for the settings file. State and history are read
 * one after the other, without a lock.
 */
#include "host/operator/snapshot.hpp"

#include <unistd.h>

#include <ranges>

#include "host/engine/engine.hpp"
#include "host/engine/history_view.hpp"
#include "host/storage/history.hpp"
#include "host/storage/side_file.hpp"
#include "host/storage/store.hpp"

namespace host {

namespace fs = std::filesystem;

common::Result<Snapshot> read_snapshot(const Options& options) {
  std::error_code error;
  // The overload with an error code does not throw; a directory that cannot be examined counts as
  // absent.
  if (!fs::is_directory(options.state_dir, error)) {
    std::string text = "No session state in " + options.state_dir.string() +
                       ": no console has reached gui-session with this configuration yet";
    if (::geteuid() == 0 && options.user.empty()) {
      text +=
          " (as root, name the tool's account with \"user\" in the configuration file or --user, "
          "or run "
          "the command as that account)";
    }
    return common::fail(text);
  }
  Snapshot snapshot;
  // Two levels: an error when the state does not read, and an empty optional when there is none,
  // which is no failure.
  auto state = Store::peek(options.state_dir);
  if (!state) return common::fail("The session state does not read: " + state.error());
  snapshot.state = std::move(*state);
  auto history = History(options.state_dir, options.history_entries).read();
  if (!history) return common::fail("The history does not read: " + history.error());
  snapshot.history = std::move(*history);
  return snapshot;
}

std::string result_of(const HistoryEntry& entry, const Snapshot& snapshot) {
  return result_as_it_stands(entry, snapshot.state ? &*snapshot.state : nullptr);
}

Applied applied_settings(const Snapshot& snapshot, const Options& options) {
  Applied applied;
  // Revision 0 stands for "nothing applied yet", so there is nothing to look for.
  if (!snapshot.state || snapshot.state->applied_revision == 0) return applied;
  // Held as JSON so that it compares directly with an entry's member; a missing "revision" gives
  // null, which equals no number.
  const Json revision = snapshot.state->applied_revision;
  // Newest first: if one revision was applied as entries 12 and 15, entry 15 is the answer.
  for (const auto& entry : std::views::reverse(snapshot.history)) {
    if (entry.result == history_result::kApplied &&
        entry.settings.value("revision", Json()) == revision) {
      applied.settings = entry.settings;
      applied.entry = entry.number;
      return applied;
    }
  }
  // Used when the history holds no matching entry. `entry` then stays 0, which callers read as
  // "settings known, entry not".
  auto file =
      read_side_file(options.settings_file, [](const Json& json) { return json.is_object(); });
  if (file && file->is_object() && file->value("revision", Json()) == revision)
    applied.settings = *file;
  return applied;
}

// The pointer leads into `snapshot.history`, so it holds only while the snapshot lives and its
// history is not changed.
common::Result<const HistoryEntry*> entry_of(const Snapshot& snapshot, long long number) {
  if (const HistoryEntry* entry = find_entry(snapshot.history, number)) return entry;
  if (snapshot.history.empty())
    return common::fail("No entry " + std::to_string(number) + ": the history is empty");
  // `front` and `back` need a history with entries, which is why the empty one is answered above.
  return common::fail("No entry " + std::to_string(number) + ": the history holds entries " +
                      std::to_string(snapshot.history.front().number) + " to " +
                      std::to_string(snapshot.history.back().number));
}

std::optional<Json> draft_settings(const Snapshot& snapshot) {
  if (!snapshot.state) return std::nullopt;
  return settings_document(*snapshot.state);
}

}  // namespace host
