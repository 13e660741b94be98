// The history screens, reached from the room page: "history" lists the kept Applies newest first,
// "history-entry" shows one entry's settings beside what they were in the entry before, and
// "history-restore" asks before the shell makes them the draft (storage/restore_entry.hpp).
// Their rows come from history.json, which the shell reads and hands in with the event.
#include "host/engine/history_screen.hpp"

#include <algorithm>

#include "host/engine/history_view.hpp"
#include "host/engine/navigation.hpp"
#include "host/engine/settings_text.hpp"

namespace host::pages {

namespace {

constexpr std::size_t kShownConsoleChars = 8;  // of a console's instance, as `history` prints it
constexpr std::size_t kShownErrorBytes = 200;

// The index in `entries` (oldest first) of the list row `row` (newest first).
std::size_t entry_index(const HistoryEntries& entries, int row) {
  return entries.size() - 1 - static_cast<std::size_t>(row);
}

int list_limit(const HistoryEntries& entries) {
  return std::max(0, static_cast<int>(entries.size()) - facts::kHistoryVisible);
}

struct Line {
  std::string key;
  std::string label;
  Json value;   // the text shown, or null for a setting the entry no longer has
  Json before;  // what it was in the entry before, when that differs; null otherwise
  bool changed = false;
};

// The entry's settings as shown, each with what it changed from the entry before it (none for
// the oldest kept), then the settings the entry before had and this one has not.
std::vector<Line> entry_lines(const HistoryEntries& entries, const HistoryEntry& entry,
                              const SettingsText& text) {
  const auto at = static_cast<std::size_t>(&entry - entries.data());
  std::vector<SettingLine> before;
  if (at > 0) before = text.describe(entries[at - 1].settings);
  std::vector<Line> lines;
  for (const SettingLine& line : text.describe(entry.settings)) {
    Line shown{.key = line.key, .label = line.label, .value = line.value, .before = nullptr};
    if (at > 0) {
      const auto was = std::find_if(before.begin(), before.end(),
                                    [&](const SettingLine& b) { return b.key == line.key; });
      shown.changed = was == before.end() || was->value != line.value;
      if (was != before.end() && shown.changed) shown.before = was->value;
    }
    lines.push_back(std::move(shown));
  }
  for (const SettingLine& was : before) {
    const auto now =
        std::find_if(lines.begin(), lines.end(), [&](const Line& l) { return l.key == was.key; });
    if (now == lines.end()) {
      lines.push_back({.key = was.key,
                       .label = was.label,
                       .value = nullptr,
                       .before = was.value,
                       .changed = true});
    }
  }
  return lines;
}

int lines_limit(std::size_t lines) {
  return std::max(0, static_cast<int>(lines) - facts::kHistoryLines);
}

std::size_t line_count(const Ctx& ctx, const HistoryEntry& entry) {
  return entry_lines(ctx.history, entry, SettingsText(ctx.content)).size();
}

// The entry as both screens show it: who, when, the result as it stands and the summary of what
// it changed. The console is named as `history` names it; the settings themselves (with the
// password) and the hook's output stay on the host.
Json entry_json(const State& state, const HistoryEntries& entries, std::size_t index,
                const SettingsText& text) {
  const HistoryEntry& entry = entries[index];
  std::string error = entry.error;
  if (error.size() > kShownErrorBytes) error = to_utf8(to_utf16(error.substr(0, kShownErrorBytes)));
  return {{"number", entry.number},
          {"time", entry.time},
          {"user", entry.user},
          {"console", entry.instance.empty()
                          ? Json(nullptr)
                          : Json(to_utf8(to_utf16(entry.instance).substr(0, kShownConsoleChars)))},
          {"result", result_as_it_stands(entry, &state)},
          {"error", error.empty() ? Json(nullptr) : Json(error)},
          {"restored_from", entry.restored_from > 0 ? Json(entry.restored_from) : Json(nullptr)},
          {"changes", changes_before(entries, index, text)},
          {"first", index == 0}};
}

void move_list(State& state, const Ctx& ctx, int row) {
  Frame& frame = top(state);
  select(frame, row, ctx.now);
  frame.scroll =
      scroll_to_show(frame.scroll, frame.selected, facts::kHistoryVisible, list_limit(ctx.history));
}

}  // namespace

void open_history(State& state) { push(state, "history"); }

void handle_history(State& state, const Ctx& ctx) {
  const HistoryEntries& entries = ctx.history;
  const int count = static_cast<int>(entries.size());
  std::vector<int> rows(static_cast<std::size_t>(count));
  for (int row = 0; row < count; ++row) rows[static_cast<std::size_t>(row)] = row;
  const std::string action = pointer_action(state, ctx, rows);
  Frame& frame = top(state);
  if (action == "back") return pop(state);
  if (action == "scroll" && ctx.event.index) {
    frame.scroll = static_cast<int>(
        std::clamp(*ctx.event.index, 0LL, static_cast<long long>(list_limit(entries))));
    return;
  }
  if (count == 0) return;
  // The list may have shrunk under the frame (a history kept shorter).
  const int selected = std::clamp(frame.selected, 0, count - 1);
  if (ctx.event.index && (ctx.event.action == "select" || ctx.event.action == "activate")) {
    frame.scroll =
        scroll_to_show(frame.scroll, frame.selected, facts::kHistoryVisible, list_limit(entries));
  }
  if (const int dy = vertical(action); dy != 0) {
    return move_list(state, ctx, neighbour(rows, selected, dy, false));
  }
  if (action == "confirm") {
    push(state, "history-entry");
    top(state).history_entry = entries[entry_index(entries, selected)].number;
  }
}

void handle_history_entry(State& state, const Ctx& ctx) {
  Frame& frame = top(state);
  const std::string& action = ctx.event.action;
  if (action == "back") return pop(state);
  const HistoryEntry* entry = find_entry(ctx.history, frame.history_entry);
  if (!entry) return;  // no longer kept: only "back" leads on
  const int limit = lines_limit(line_count(ctx, *entry));
  if (action == "scroll" && ctx.event.index) {
    frame.scroll =
        static_cast<int>(std::clamp(*ctx.event.index, 0LL, static_cast<long long>(limit)));
  } else if (const int dy = vertical(action); dy != 0) {
    frame.scroll = std::clamp(frame.scroll + dy, 0, limit);
  } else if (action == "confirm" || (action == "activate" && ctx.event.index == 0)) {
    const long long number = frame.history_entry;
    push(state, "history-restore");
    top(state).history_entry = number;
  }
}

void handle_history_restore(State& state, const Ctx& ctx) {
  static const std::vector<int> kRows = {0, 1};  // 0 restore, 1 cancel
  const std::string action = pointer_action(state, ctx, kRows);
  Frame& frame = top(state);
  if (action == "back") return pop(state);
  if (const int dy = vertical(action); dy != 0) {
    return select(frame, neighbour(kRows, frame.selected, dy, false), ctx.now);
  }
  if (action != "confirm") return;
  if (frame.selected == 1) return pop(state);
  if (find_entry(ctx.history, frame.history_entry)) ctx.effects.restore = frame.history_entry;
}

void present_history(const State& state, const Content& content, const HistoryEntries& entries,
                     Json& menu) {
  const Frame& frame = top(state);
  const SettingsText text(content);
  if (frame.page == "history") {
    Json list = Json::array();
    for (std::size_t i = entries.size(); i-- > 0;)
      list.push_back(entry_json(state, entries, i, text));
    const int count = static_cast<int>(entries.size());
    menu["selected"] = count == 0 ? 0 : std::clamp(frame.selected, 0, count - 1);
    menu["scroll"] = std::clamp(frame.scroll, 0, list_limit(entries));
    menu["history"] = {{"entries", std::move(list)}};
    return;
  }
  const HistoryEntry* entry = find_entry(entries, frame.history_entry);
  if (!entry) {
    menu["history_entry"] = nullptr;
    return;
  }
  const auto index = static_cast<std::size_t>(entry - entries.data());
  Json shown = entry_json(state, entries, index, text);
  Json lines = Json::array();
  const std::vector<Line> found = entry_lines(entries, *entry, text);
  for (const Line& line : found) {
    lines.push_back({{"label", line.label},
                     {"value", line.value},
                     {"before", line.before},
                     {"changed", line.changed}});
  }
  shown["lines"] = std::move(lines);
  menu["history_entry"] = std::move(shown);
  const int limit = lines_limit(found.size());
  if (frame.page == "history-entry") {
    menu["scroll"] = std::clamp(frame.scroll, 0, limit);
  } else if (state.frames.size() >= 2) {
    // The confirmation stands over the entry's settings as they were scrolled.
    const Frame& below = state.frames[state.frames.size() - 2];
    menu["underlay"] = {
        {"page", below.page}, {"scroll", std::clamp(below.scroll, 0, limit)}, {"selected", 0}};
  }
}

}  // namespace host::pages
