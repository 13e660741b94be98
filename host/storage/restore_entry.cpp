#include "host/storage/restore_entry.hpp"

#include <algorithm>

#include "host/engine/engine.hpp"
#include "host/engine/restore.hpp"

namespace host {

common::Result<Restored> restore_entry(const State& current, History& history, long long number,
                                       const Content& content, const SettingsText& text,
                                       const Restorer& who, long long now) {
  auto entries = history.read();
  if (!entries) return common::fail("The history does not read: " + entries.error());
  const HistoryEntry* entry = find_entry(*entries, number);
  if (!entry) return common::fail("No entry " + std::to_string(number) + ": it is no longer kept");
  Restored done;
  done.state = current;
  if (holds_settings(current, entry->settings)) return done;
  const Json settings = entry->settings;
  auto restored = restore_settings(current, settings, content, *entries, who.by, now);
  if (!restored) {
    return common::fail("Entry " + std::to_string(number) +
                        "'s settings cannot be restored: " + restored.error());
  }
  done.changes = text.changes(settings_document(current), settings);
  // The draft it replaces is kept first, unless an entry holds exactly it.
  const auto holding = std::find_if(entries->rbegin(), entries->rend(), [&](const HistoryEntry& e) {
    return holds_settings(current, e.settings);
  });
  if (holding != entries->rend()) {
    done.kept = holding->number;
  } else {
    HistoryEntry draft;
    draft.time = utc_time(now);
    draft.user = who.user;
    draft.instance = who.instance;
    draft.result = history_result::kKept;
    draft.restored_from = number;
    draft.settings = settings_document(current);
    auto added = history.add(std::move(draft));
    if (!added) {
      return common::fail("The draft it would replace cannot be kept in the history: " +
                          added.error());
    }
    done.kept = *added;
  }
  done.state = std::move(*restored);
  done.changed = true;
  // The history screens show the entry just kept.
  auto now_kept = history.read();
  settle(done.state, content, now_kept ? *now_kept : *entries, now);
  return done;
}

}  // namespace host
