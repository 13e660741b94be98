/*
 * Works out a restore without carrying it out: `plan_restore` finds the entry, has
 * `restore_settings` build the next state from its settings, and returns that state with the
 * changes and, if needed, the replaced draft as an entry to keep. The given state is never
 * modified, so a failure at any check leaves nothing half done.
 */
#include "host/engine/restore.hpp"

#include <algorithm>

#include "host/engine/engine.hpp"
#include "host/engine/forms.hpp"
#include "host/engine/rotation.hpp"

namespace host {

namespace {

constexpr std::size_t kMaxPasswordChars = 15;

// The members of a settings document that are not the draft's.
constexpr const char* kNotDraft[] = {"password", "rotation", "revision"};

// Needs a JSON object, since erasing by key throws on other types; `restore_settings` checks this
// first.
Json draft_of(const Json& settings) {
  Json draft = settings;
  for (const char* key : kNotDraft) draft.erase(key);
  return draft;
}

common::Result<std::vector<Entry>> rotation_of(const Json& settings) {
  const Json rotation = settings.value("rotation", Json());
  if (!rotation.is_array() || rotation.empty() || rotation.size() > kMaxGames) {
    return common::fail("\"rotation\" must list 1 to " + std::to_string(kMaxGames) + " games");
  }
  std::vector<Entry> entries;
  for (const Json& game : rotation) {
    Entry entry;
    for (auto [key, field] :
         {std::pair{"rule", &entry.rule}, {"map", &entry.map}, {"options", &entry.options}}) {
      // A game that is not an object yields null here, and so fails the integer test below like a
      // missing member. Accepted values run from 0 to 65535.
      const Json value = game.is_object() ? game.value(key, Json()) : Json();
      if (!value.is_number_integer() || value.get<long long>() < 0 ||
          value.get<long long>() > 0xFFFF) {
        return common::fail(R"(a game of "rotation" has no valid ")" + std::string(key) + "\"");
      }
      *field = value.get<long long>();
    }
    entries.push_back(entry);
  }
  return entries;
}

}  // namespace

// Compares draft, password and rotation but not the revision, which moves on with every change and
// would make equal settings look different. The match is exact: a document without a password
// differs from one with an empty password, although `restore_settings` reads both as empty.
// `settings` must be an object.
bool holds_settings(const State& state, const Json& settings) {
  Json current = settings_document(state);
  Json wanted = settings;
  current.erase("revision");
  wanted.erase("revision");
  return current == wanted;
}

common::Result<State> restore_settings(const State& state, const Json& settings,
                                       const Content& content, const HistoryEntries& history,
                                       const std::string& by, long long now) {
  if (!settings.is_object()) return common::fail("the settings are not a group of values");
  auto draft = draft_from_json(draft_of(settings), state.draft);
  if (!draft) return common::fail(draft.error());
  const Json password = settings.value("password", Json(""));
  // The limit counts UTF-16 units, not bytes: 15 accented letters pass although they take 30 bytes
  // in UTF-8.
  if (!password.is_string() || to_utf16(password.get<std::string>()).size() > kMaxPasswordChars) {
    return common::fail("\"password\" must be a text of at most " +
                        std::to_string(kMaxPasswordChars) + " characters");
  }
  auto rotation = rotation_of(settings);
  if (!rotation) return common::fail(rotation.error());

  // Reached only once draft, password and rotation have all been accepted, so the three are
  // replaced together.
  State next = state;
  next.draft = std::move(*draft);
  next.password = password.get<std::string>();
  next.rotation = std::move(*rotation);
  // Whatever was being edited over the old values is done with: a text editor would write its
  // old text back, a picker or the actions menu point into the old rotation.
  next.editor.reset();
  next.pending.reset();
  // The search starts after the bottom frame, which must exist and always stays. The first frame
  // tied to a rotation entry goes together with everything stacked on it, even frames that have no
  // entry of their own.
  const auto over_entry = std::find_if(next.frames.begin() + 1, next.frames.end(),
                                       [](const Frame& frame) { return frame.entry >= 0; });
  next.frames.erase(over_entry, next.frames.end());
  pages::fit_rotation_frames(next);
  pages::settings_changed(next);
  note_change(next, by);
  // Comes last because it settles revision and epoch from what the finished state would show.
  settle(next, content, history, now);
  return next;
}

common::Result<RestorePlan> plan_restore(const State& current, const HistoryEntries& entries,
                                         long long number, const Content& content,
                                         const SettingsText& text, const Restorer& who,
                                         long long now) {
  const HistoryEntry* entry = find_entry(entries, number);
  if (!entry) return common::fail("No entry " + std::to_string(number) + ": it is no longer kept");
  RestorePlan plan;
  plan.state = current;
  // Nothing to restore: the plan carries the current state, and no draft is put aside.
  if (holds_settings(current, entry->settings)) return plan;
  const Json settings = entry->settings;
  auto restored = restore_settings(current, settings, content, entries, who.by, now);
  if (!restored) {
    return common::fail("Entry " + std::to_string(number) +
                        "'s settings cannot be restored: " + restored.error());
  }
  plan.changes = text.changes(settings_document(current), settings);
  // The draft it replaces is kept first, unless an entry holds exactly it.
  const auto holding = std::find_if(entries.rbegin(), entries.rend(), [&](const HistoryEntry& e) {
    // Searched from the newest entry back, so of several that hold the same settings the latest is
    // named.
    return holds_settings(current, e.settings);
  });
  if (holding != entries.rend()) {
    plan.kept = holding->number;
  } else {
    // The number stays 0, which `history_entry_from_json` refuses, so the entry must be given one
    // before it is stored.
    HistoryEntry draft;
    draft.time = utc_time(now);
    draft.user = who.user;
    draft.instance = who.instance;
    draft.result = history_result::kKept;
    // On a kept draft this names the entry whose restore displaced it, not where its own settings
    // came from.
    draft.restored_from = number;
    draft.settings = settings_document(current);
    plan.keep = std::move(draft);
  }
  plan.state = std::move(*restored);
  plan.changed = true;
  return plan;
}

}  // namespace host
