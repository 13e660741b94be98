// What the page modules share, the room page and the settings forms ("settings", "tdm",
// "common") that the page composes from the draft.
#include "host/pages.hpp"

#include <algorithm>

namespace host::pages {

// Needs at least one frame; `pop` keeps to this by never removing the last one.
Frame& top(State& state) { return state.frames.back(); }
const Frame& top(const State& state) { return state.frames.back(); }

// Adding a frame can move the others in memory, so a `Frame&` obtained from `top` must not be used
// after this call.
void push(State& state, std::string page, int selected, int entry) {
  state.frames.push_back(Frame{.page = std::move(page), .selected = selected, .entry = entry});
}

void pop(State& state) {
  if (state.frames.size() > 1) state.frames.pop_back();
}

// Records where the selection came from, which way it went and when. Selecting the row already
// selected returns early and so leaves the earlier move's record and time as they were.
void select(Frame& frame, int row, long long now) {
  if (row == frame.selected) return;
  frame.previous = frame.selected;
  frame.direction = row > frame.selected ? 1 : -1;
  frame.selection_epoch = now;
  frame.selected = row;
}

// Steps through `order`, not through row numbers, so rows that are not offered are skipped. A
// current row missing from `order` leads to its first row, and an empty `order` leaves the row
// unchanged.
int neighbour(const std::vector<int>& order, int current, int direction, bool wrap) {
  if (order.empty()) return current;
  const auto it = std::find(order.begin(), order.end(), current);
  if (it == order.end()) return order.front();
  const long long size = static_cast<long long>(order.size());
  long long at = (it - order.begin()) + direction;
  // C++'s remainder keeps the sign, so the size is added before the second one: with 3 rows, a
  // step back from position 0 gives -1, then 2.
  if (wrap) at = ((at % size) + size) % size;
  else at = std::clamp(at, 0LL, size - 1);
  return order[static_cast<std::size_t>(at)];
}

// Moves the scroll only as far as needed to bring `row` into view, in multiples of `step`, and
// keeps it within 0 and `limit`.
int scroll_to_show(int scroll, int row, int visible, int limit, int step) {
  if (row < scroll) scroll = row / step * step;
  // The smallest multiple of `step` that shows the row. With 9 visible, row 10 and a step of 3:
  // (10 - 9 + 3) / 3 * 3 = 3, which shows rows 3 to 11.
  if (row >= scroll + visible) scroll = (row - visible + step) / step * step;
  return std::clamp(scroll, 0, std::max(0, limit));
}

// To be called after each real change of the draft's settings: the status command compares this
// revision with the applied one. The error of an earlier Apply goes, as it spoke of other
// settings.
void settings_changed(State& state) {
  ++state.settings_revision;
  state.apply_error.clear();
}

int vertical(const std::string& action) {
  return action == "up" ? -1 : action == "down" ? 1 : 0;
}
int horizontal(const std::string& action) {
  return action == "left" ? -1 : action == "right" ? 1 : 0;
}

namespace {
// The row an index-carrying action names, when it is one of `rows`.
std::optional<int> named_row(const Ctx& ctx, const std::vector<int>& rows) {
  if (!ctx.event.index) return std::nullopt;
  const long long index = *ctx.event.index;
  // Compared as a `long long` before the cast, so an index too large for an `int` is refused
  // rather than cut down to some valid row.
  if (std::find(rows.begin(), rows.end(), index) == rows.end()) return std::nullopt;
  return static_cast<int>(index);
}
}  // namespace

// Turns pointer actions into the key actions the handlers know, and passes others through. The
// named row is selected first, so a handler must read `selected` after this call. "select" yields
// an empty action, as moving the selection was all it asked for.
std::string pointer_action(State& state, const Ctx& ctx, const std::vector<int>& rows) {
  const std::string& action = ctx.event.action;
  if (action != "select" && action != "activate" && action != "decrease" && action != "increase") {
    return action;
  }
  const auto row = named_row(ctx, rows);
  // A row that is not offered gives an empty action, so a click on a disabled row changes nothing.
  if (!row) return {};
  select(top(state), *row, ctx.now);
  if (action == "activate") return "confirm";
  if (action == "decrease") return "left";
  if (action == "increase") return "right";
  return {};
}

// The result lies within the limits even when the value did not: with 0 to 10 by 5, a step up from
// 8 gives 10, and a step down from 50 also gives 10.
long long step_within(long long value, int direction, const Limits& limits) {
  return std::clamp(value + direction * limits.step, limits.min, limits.max);
}

namespace {


void move_vertically(State& state, const Ctx& ctx, const std::vector<int>& order, int dy) {
  Frame& frame = top(state);
  select(frame, neighbour(order, frame.selected, dy, false), ctx.now);
}

// Only raises a flag; the page handlers do not write the settings themselves.
void request_apply(State& state) { state.apply_requested = true; }

// A row's numeric bounds from its `limits`, when it has sound ones.
std::optional<Limits> row_limits(const Json& row) {
  const Json& limits = member_of(row, "limits");
  if (!limits.is_object() || !limits.contains("min") || !limits.contains("max")) return std::nullopt;
  const auto min = limits.find("min"), max = limits.find("max");
  if (!min->is_number_integer() || !max->is_number_integer()) return std::nullopt;
  const Limits found{min->get<long long>(), max->get<long long>(), int_of(limits, "step", 1)};
  // `std::clamp` in `step_within` is undefined when the minimum exceeds the maximum, and a step
  // below 1 would stand still or run backwards.
  if (found.min > found.max || found.step < 1) return std::nullopt;
  return found;
}

// The common rows and the draft member each is bound to (see the page's binding table).
constexpr CommonBinding kCommonBindings[] = {
    {1, "max_characters", true},  {2, "briefing_minutes", true}, {4, "friendly_fire", false},
    {5, "lock_on", false},        {9, "enemy_nametags", false},  {10, "silent_mode", false},
    {11, "auto_assign_teams", false}, {12, "switch_positions", false},
    {17, "team_kill_limit", true}, {18, "idle_minutes", true}};
// The scroll can thus reach 21 - 9 = 12, where rows 12 to 20 are shown.
constexpr int kCommonRows = 21, kCommonVisible = 9;

const CommonBinding* binding(int row) {
  for (const CommonBinding& b : kCommonBindings) {
    if (b.row == row) return &b;
  }
  return nullptr;
}

// Gives a pointer into the draft, so a handler changes the value in place. Row 2's value lies at
// the draft's top level, the others inside "common". Absent and null values both give no pointer.
Json* common_value(State& state, const CommonBinding& b) {
  if (b.row == 2) return state.draft.contains("briefing_minutes") ? &state.draft["briefing_minutes"] : nullptr;
  Json& common = state.draft["common"];
  if (!common.is_object() || !common.contains(b.key) || common[b.key].is_null()) return nullptr;
  return &common[b.key];
}

// The switch is bit 0 of the mask's first number; a mask that is missing, empty or not of integers
// counts as off.
bool weapon_switch_on(const Json& draft) {
  const Json common = draft.value("common", Json());
  const Json mask = common.is_object() ? common.value("weapon_mask", Json()) : Json();
  return mask.is_array() && !mask.empty() && mask[0].is_number_integer() &&
         (mask[0].get<int>() & 1) != 0;
}

}  // namespace

std::span<const CommonBinding> common_bindings() { return kCommonBindings; }

// Decides which rows `handle_common` offers. Without a "common" object only row 2 and the weapons
// row remain; with one, the weapons row depends on the weapon switch and a bound row on having a
// value that is not null.
bool common_row_enabled(const Json& draft, int row) {
  const Json common = draft.value("common", Json());
  const bool has_common = common.is_object();
  if (row == 2) return true;
  if (row == kWeaponsRow) return !has_common || weapon_switch_on(draft);
  if (!has_common) return false;
  if (row == kWeaponSwitchRow) return common.contains("weapon_mask") && common["weapon_mask"].is_array();
  const CommonBinding* b = binding(row);
  return b && common.contains(b->key) && !common[b->key].is_null();
}

std::optional<Limits> tdm_limits(const Content& content, int field) {
  // The Team Deathmatch rule's numeric fields, in the order minutes, rounds, tickets.
  const Json* record = content.screen("rule-1");
  if (!record) return std::nullopt;
  // Counts only rows with sound limits, so headings and the like do not shift the numbering: field
  // 2 is the third such row, wherever it stands on the screen.
  int seen = 0;
  for (const Json& row : screen_rows(*record)) {
    const auto limits = row_limits(row);
    if (limits && seen++ == field) return limits;
  }
  return std::nullopt;
}

// Here the row number is the position in the screen's list, unlike `tdm_limits`, which counts rows
// that have limits.
std::optional<Limits> common_limits(const Content& content, int row) {
  const Json* record = content.screen("common-readonly");
  if (!record) return std::nullopt;
  const Json& rows = screen_rows(*record);
  if (row < 0 || row >= static_cast<int>(rows.size())) return std::nullopt;
  return row_limits(rows[static_cast<std::size_t>(row)]);
}

// Confirming row 4 opens the rotation page, while row 2 is changed in place when the content has
// conditions.
void handle_room(State& state, const Ctx& ctx) {
  static const std::vector<int> kRows = {0, 1, 2, 3, 4};
  const std::string action = pointer_action(state, ctx, kRows);
  Frame& frame = top(state);
  if (const int dy = vertical(action); dy != 0) return move_vertically(state, ctx, kRows, dy);
  const int dx = horizontal(action);
  const long long conditions = static_cast<long long>(member_of(ctx.content.page_texts(), "conditions").size());
  if (frame.selected == 2 && conditions > 0 && (dx != 0 || action == "confirm")) {
    // Conditions step round the content's list.
    const long long condition =
        (int_of(state.draft, "condition") + (dx != 0 ? dx : 1) + conditions) % conditions;
    // Confirm steps forward like "right". Adding the count before the remainder lets a step left
    // go round: with 3 conditions, from 0 it is (0 - 1 + 3) % 3 = 2.
    state.draft["condition"] = condition;
    settings_changed(state);
  } else if (action == "confirm") {
    // Returns at once, since `frame` may no longer be valid after the push.
    if (frame.selected == 4) return push(state, "rotation");
    open_editor(state, frame.selected);
  } else if (action == "details" && frame.selected == 0) {
    state.details = "A game name takes letters, digits, blanks and these symbols: " +
                    allowed_name_symbols();
  }
}

void handle_settings(State& state, const Ctx& ctx) {
  // Built anew for each event from the draft: the first two rows are offered only when it has
  // their data, while the Apply row is always there.
  std::vector<int> rows;
  if (state.draft.contains("briefing_minutes") && !state.draft["briefing_minutes"].is_null()) rows.push_back(0);
  if (state.draft.contains("tdm") && state.draft["tdm"].is_object()) rows.push_back(1);
  rows.push_back(2);
  const std::string action = pointer_action(state, ctx, rows);
  // Copied as a number, so the tests at the end stay sound after a push has moved the frames.
  const int selected = top(state).selected;
  if (const int dy = vertical(action); dy != 0) return move_vertically(state, ctx, rows, dy);
  if (action == "back") return pop(state);
  if (action != "confirm" || std::find(rows.begin(), rows.end(), selected) == rows.end()) return;
  // Opens on row 2, which `common_row_enabled` grants whatever the draft holds.
  if (selected == 0) push(state, "common", 2);
  if (selected == 1) push(state, "tdm");
  if (selected == 2) request_apply(state);
}

void handle_tdm(State& state, const Ctx& ctx) {
  // The order the selection moves in, not the order of row numbers: row 3 comes first. Rows 0 to 2
  // are also the indexes into `kFields` and the field numbers for `tdm_limits`, so the three must
  // stay in step.
  static const std::vector<int> kOrder = {3, 0, 1, 2, 4};
  static constexpr const char* kFields[] = {"minutes", "rounds", "tickets"};
  std::vector<int> rows = kOrder;
  if (!state.draft.contains("briefing_minutes") || state.draft["briefing_minutes"].is_null()) {
    // Row 3 leads to the briefing minutes and is the first element, so without that value it is
    // the one to go.
    rows.erase(rows.begin());
  }
  const std::string action = pointer_action(state, ctx, rows);
  const int selected = top(state).selected;
  if (const int dy = vertical(action); dy != 0) return move_vertically(state, ctx, rows, dy);
  if (action == "back") return pop(state);
  if (const int dx = horizontal(action); dx != 0 && selected >= 0 && selected <= 2) {
    Json& tdm = state.draft["tdm"];
    if (!tdm.is_object()) return;
    const long long value = int_of(tdm, kFields[selected]);
    const auto limits = tdm_limits(ctx.content, selected);
    if (!limits) return;
    const long long next = step_within(value, dx, *limits);
    // At a limit the step changes nothing, and the revision must not rise for that, or the draft
    // would look changed.
    if (next != value) {
      tdm[kFields[selected]] = next;
      settings_changed(state);
    }
  } else if (action == "confirm" && selected == 3 && rows.front() == 3) {
    // The condition on `rows.front()` makes sure that row 3 is offered; a frame may still have it
    // selected when it is not.
    push(state, "common", 2);
  } else if (action == "confirm" && selected == 4) {
    request_apply(state);
  }
}

void handle_common(State& state, const Ctx& ctx) {
  std::vector<int> rows;
  for (int row = 0; row < kCommonRows; ++row) {
    if (common_row_enabled(state.draft, row)) rows.push_back(row);
  }
  std::string action = pointer_action(state, ctx, rows);
  Frame& frame = top(state);
  const int limit = kCommonRows - kCommonVisible;
  if (action == "scroll" && ctx.event.index) {
    // Clamped while still a `long long`, so the cast cannot overflow. Scrolling leaves the
    // selection where it is, even out of view.
    frame.scroll = static_cast<int>(std::clamp(*ctx.event.index, 0LL, static_cast<long long>(limit)));
    return;
  }
  if (const int dy = vertical(action); dy != 0) {
    move_vertically(state, ctx, rows, dy);
    // Only key movement brings the selected row into view; a row picked by pointer leaves the
    // scroll alone.
    top(state).scroll = scroll_to_show(top(state).scroll, top(state).selected, kCommonVisible, limit);
    return;
  }
  if (action == "back") return pop(state);
  const int selected = frame.selected;
  // The selected row can have become disabled since it was chosen, so it is checked again before
  // its value is touched.
  if (std::find(rows.begin(), rows.end(), selected) == rows.end()) return;
  const int dx = horizontal(action);
  if (selected == kWeaponsRow) {
    if (action == "confirm") push(state, "catalog/weapons-0");
    return;
  }
  // From here on only left, right and confirm matter; an empty or unknown action ends here.
  if (dx == 0 && action != "confirm") return;
  if (selected == kWeaponSwitchRow) {
    // The row is offered only when "common" holds a mask that is an array, so this reaches an
    // existing one.
    Json& mask = state.draft["common"]["weapon_mask"];
    if (mask.empty()) mask.push_back(0);
    // Flips bit 0 and leaves the other bits as they are: 7 becomes 6, and 6 becomes 7 again. That
    // bit is what `weapon_switch_on` reads to offer the weapons row.
    mask[0] = mask[0].get<int>() ^ 1;
    return settings_changed(state);
  }
  const CommonBinding* b = binding(selected);
  // Row 2 is offered even when the draft has no briefing minutes; the pointer is then null and
  // nothing happens.
  Json* value = b ? common_value(state, *b) : nullptr;
  if (!value) return;
  // A switch has two values, so left, right and confirm all flip it.
  if (!b->number) {
    if (!value->is_boolean()) return;
    *value = !value->get<bool>();
    return settings_changed(state);
  }
  const auto limits = common_limits(ctx.content, selected);
  // Numbers change with left and right only; without sound limits from the content they stay as
  // they are.
  if (dx == 0 || !value->is_number_integer() || !limits) return;
  const long long before = value->get<long long>();
  const long long after = step_within(before, dx, *limits);
  if (after != before) {
    *value = after;
    settings_changed(state);
  }
}

}  // namespace host::pages
