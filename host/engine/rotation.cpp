// The rotation list, the actions menu over one of its entries, and the rule and map pickers
// and map options that edit that entry. The entry being edited is held aside (Pending) and
// written into the rotation when its map (and options) are chosen; backing out drops it.
#include "host/engine/rotation.hpp"

#include <algorithm>
#include <charconv>

#include "host/engine/navigation.hpp"

namespace host::pages {

namespace {

constexpr int kMaxEntries = static_cast<int>(kMaxGames);
// The "Next" row follows the last place a game can take.
constexpr int kNextRow = facts::kRotationGames;
constexpr int kVisible = facts::kRotationVisible;
// These double as row indexes of the actions screen: the selected row is compared with them and
// also looks up that row's link.
constexpr int kEdit = 0, kAdd = 1, kDelete = 2;

// The list has one row more than its games, the empty row that adds one, until the rotation is
// full. If 5 rows were visible and 7 games were held below the maximum, 8 rows would allow a
// scroll of at most 3.
int scroll_limit(const State& state) {
  const int rows = std::min(kMaxEntries, static_cast<int>(state.rotation.size()) + 1);
  return std::max(0, rows - kVisible);
}

// The rows that can be selected, which need not be contiguous: 3 games give 0, 1, 2, the empty row
// 3 and then kNextRow. In a full rotation the empty row drops out, because last stops at
// kMaxEntries - 1.
std::vector<int> rotation_rows(const State& state) {
  std::vector<int> rows;
  const int last = std::min(static_cast<int>(state.rotation.size()), kMaxEntries - 1);
  for (int row = 0; row <= last; ++row) rows.push_back(row);
  rows.push_back(kNextRow);
  return rows;
}

// The first match wins, and the fallback also covers a screen without rows.
int row_where(const Json& screen, const auto& matches, int fallback) {
  const Json& rows = screen_rows(screen);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (matches(rows[i])) return static_cast<int>(i);
  }
  return fallback;
}

// A row without limits counts as option 0, so an entry with no options set finds the standard
// game's row.
long long option_of(const Json& row) {
  const Json& limits = member_of(row, "limits");
  return limits.is_object() ? int_of(limits, "optionByte", 0) : 0;
}

// Opens the rule list on the row of the pending entry's current rule, or on row 0 when no row
// links to it. The pushed frame carries the entry's index, since handle_rotation_screen takes a
// picker for its own only when the frame has an entry of 0 or more and something is pending.
void start_picker(State& state, const Ctx& ctx, Pending pending, const std::string& screen_name) {
  const Json* rules = ctx.content.screen(screen_name);
  const std::string wanted = "maps-" + std::to_string(pending.entry.rule);
  const int selected =
      rules ? row_where(
                  *rules, [&](const Json& row) { return text_of(row, "link") == wanted; }, 0)
            : 0;
  const int index = pending.index;
  state.pending = pending;
  push(state, "catalog/" + screen_name, selected, index);
}

// Back to the rotation list, which selects the entry just edited.
void back_to_rotation(State& state, int row) {
  while (state.frames.size() > 1 && top(state).page != "rotation") pop(state);
  // The selection is set outright here, so the previous row and direction are cleared and no
  // earlier movement stays recorded in the frame.
  Frame& frame = top(state);
  frame.selected = row;
  frame.previous = -1;
  frame.direction = 0;
  frame.scroll = scroll_to_show(frame.scroll, row, kVisible, scroll_limit(state));
}

// The entry is complete: it goes into the rotation and the rotation's next screen follows.
void commit(State& state, const Ctx& ctx, const std::string& next_screen) {
  // Copied out first, because the reset on the next line destroys the held entry.
  const Pending pending = *state.pending;
  state.pending.reset();
  // The clamp allows the position just past the end, which is right for an insertion. An edit has
  // to name an existing game, so its branch tests the index again and writes nothing when it is
  // past the end.
  const int index = std::clamp(pending.index, 0, static_cast<int>(state.rotation.size()));
  if (pending.adding) {
    if (static_cast<int>(state.rotation.size()) < kMaxEntries) {
      state.rotation.insert(state.rotation.begin() + index, pending.entry);
    }
  } else if (index < static_cast<int>(state.rotation.size())) {
    state.rotation[index] = pending.entry;
  }
  settings_changed(state);
  // The pickers are popped before the next screen is pushed, so that backing out of that screen
  // lands on the rotation list and not on a picker whose pending entry is gone.
  back_to_rotation(state, index);
  const Json* next = next_screen.empty() ? nullptr : ctx.content.screen(next_screen);
  if (!next) return;
  // The preview's rows show the game; its one action is the row that links on ("Next").
  const int on = text_of(*next, "layout") == "preview"
                     ? row_where(
                           *next, [](const Json& row) { return text_of(row, "kind") == "link"; }, 0)
                     : 0;
  push(state, "catalog/" + next_screen, on);
}

// Moves round the ends of the list. The remainder of a negative number is negative in C++, hence
// the second addition: with 4 rows, row 0 moved by -1 gives (-1 % 4 + 4) % 4 = 3. An empty list
// returns before the division.
void picker_move(State& state, const Ctx& ctx, int count, int direction) {
  Frame& frame = top(state);
  if (count <= 0) return;
  const int next = ((frame.selected + direction) % count + count) % count;
  frame.previous = frame.selected;
  frame.direction = direction;
  frame.selection_epoch = ctx.now;
  frame.selected = next;
}

// Pointer actions on a picker name a row directly; the list slides by the rows between.
void picker_point(State& state, const Ctx& ctx, int count) {
  if (!ctx.event.index || *ctx.event.index < 0 || *ctx.event.index >= count) return;
  select(top(state), static_cast<int>(*ctx.event.index), ctx.now);
}

// The frame's entry is the rotation index the menu was opened for, while its selection is the
// action. Only actions that rotation_choices offers at this moment are carried out, so Add is
// refused in a full rotation and Delete on the last game left.
void handle_actions(State& state, const Ctx& ctx, const Json& screen) {
  Frame& frame = top(state);
  const std::vector<int> choices = rotation_choices(state);
  const std::string action = pointer_action(state, ctx, choices);
  if (const int dy = vertical(action); dy != 0) {
    select(frame, neighbour(choices, frame.selected, dy, false), ctx.now);
    return;
  }
  if (action == "back") return pop(state);
  if (action != "confirm" ||
      std::find(choices.begin(), choices.end(), frame.selected) == choices.end()) {
    return;
  }
  const int owner = frame.entry;
  // The rotation may have become shorter since the menu opened; an entry that is no longer there
  // closes the menu.
  if (owner < 0 || owner >= static_cast<int>(state.rotation.size())) return pop(state);
  const Json& rows = screen_rows(screen);
  const std::string link =
      frame.selected < static_cast<int>(rows.size()) ? text_of(rows[frame.selected], "link") : "";
  // The action's row may name its own rule list; without a link, or with one the content does not
  // have, the screen "rules" is used.
  const std::string rules = link.empty() || !ctx.content.screen(link) ? "rules" : link;
  if (frame.selected == kEdit) {
    start_picker(state, ctx, Pending{owner, state.rotation[owner], false}, rules);
  } else if (frame.selected == kAdd) {
    // Add starts from a copy of the game the menu is over and places it right after: over index 1
    // the new game is held for index 2. The rotation itself stays as it is until commit.
    start_picker(state, ctx, Pending{owner + 1, state.rotation[owner], true}, rules);
  } else if (frame.selected == kDelete) {
    state.rotation.erase(state.rotation.begin() + owner);
    settings_changed(state);
    // Delete is offered only with two games or more, so one is left and the selected row cannot
    // fall below 0. Deleting index 2 of 3 selects row 1; deleting index 0 selects row 0, now the
    // game that followed.
    back_to_rotation(state, std::min(owner, static_cast<int>(state.rotation.size()) - 1));
  }
}

void handle_rules(State& state, const Ctx& ctx, const Json& screen) {
  const Json& rows = screen_rows(screen);
  const int count = static_cast<int>(rows.size());
  const std::string& action = ctx.event.action;
  if (const int dy = vertical(action); dy != 0) return picker_move(state, ctx, count, dy);
  // "select" only moves the selection and is stopped by the check on confirm below, whereas
  // "activate" moves it and then goes on to choose the row.
  if (action == "select" || action == "activate") picker_point(state, ctx, count);
  if (action == "back") {
    pop(state);
    // The frame now on top decides whether the edit goes on. A frame without an entry, a page with
    // no catalog screen, or the actions menu means the pickers have been left, and the held entry
    // is dropped.
    if (top(state).entry < 0 || screen_for_page(ctx.content, top(state).page) == nullptr ||
        text_of(*screen_for_page(ctx.content, top(state).page), "layout") == "actions") {
      state.pending.reset();
    }
    return;
  }
  if ((action != "confirm" && action != "activate") || count == 0) return;
  const Json& row = rows[top(state).selected];
  const std::string link = text_of(row, "link");
  const auto rule = rule_of_link(link);
  const Json* maps = ctx.content.screen(link);
  // Both are checked before the pending entry is touched, so a row that does not lead to a map
  // list leaves the rule as it was.
  if (!rule || !maps) return;
  state.pending->entry.rule = *rule;
  // The map survives a change of rule, and the map list opens on it when the new rule lists it,
  // otherwise on row 0. Its options are kept too until a different map is chosen.
  const long long map = state.pending->entry.map;
  const int selected = row_where(
      *maps, [&](const Json& r) { return int_of(r, "mapId", -1) == map; }, 0);
  push(state, "catalog/" + link, selected, state.pending->index);
}

void handle_maps(State& state, const Ctx& ctx, const Json& screen) {
  const Json& rows = screen_rows(screen);
  const int count = static_cast<int>(rows.size());
  const std::string& action = ctx.event.action;
  if (const int dy = vertical(action); dy != 0) return picker_move(state, ctx, count, dy);
  if (action == "select" || action == "activate") picker_point(state, ctx, count);
  // The pending entry is kept, since backing out of the maps returns to the rule list, where the
  // choice continues.
  if (action == "back") return pop(state);
  if (action == "details" && count > 0) {
    const std::string details = text_of(rows[top(state).selected], "details");
    if (ctx.content.screen(details)) push(state, "catalog/" + details);
    return;
  }
  if ((action != "confirm" && action != "activate") || count == 0) return;
  const Json& row = rows[top(state).selected];
  // A row without a map id cannot be chosen; the entry stays pending.
  if (!row.contains("mapId")) return;
  // Options belong to one map, so a different map starts from 0. This must come before the new map
  // is stored, or the comparison would find them equal.
  if (int_of(row, "mapId") != state.pending->entry.map) state.pending->entry.options = 0;
  state.pending->entry.map = int_of(row, "mapId");
  const std::string link = text_of(row, "link");
  const Json* next = ctx.content.screen(link);
  // A map that links to an options screen is not complete yet: the entry stays pending and the
  // screen opens on its current option. With another link, or none, the map completes the entry
  // and the link becomes the next screen.
  if (next && text_of(*next, "layout") == "map-options") {
    const long long options = state.pending->entry.options;
    const int chosen = row_where(
        *next, [&](const Json& r) { return option_of(r) == options; }, 0);
    push(state, "catalog/" + link, chosen, state.pending->index);
  } else {
    commit(state, ctx, link);
  }
}

// The map's options are alternatives: the standard game (the row that links on) or one
// option. Choosing one completes the entry and goes on to the next screen.
void handle_options(State& state, const Ctx& ctx, const Json& screen) {
  // Unlike the rule and map pickers, this list moves with neighbour over plain row numbers and
  // scrolls to keep the selection in view.
  const Json& rows = screen_rows(screen);
  std::vector<int> order;
  order.reserve(rows.size());
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) order.push_back(i);
  const std::string action = pointer_action(state, ctx, order);
  Frame& frame = top(state);
  if (const int dy = vertical(action); dy != 0) {
    select(frame, neighbour(order, frame.selected, dy, false), ctx.now);
    frame.scroll = scroll_to_show(frame.scroll, frame.selected, screen_visible(screen),
                                  static_cast<int>(rows.size()) - screen_visible(screen));
    return;
  }
  if (action == "back") return pop(state);
  if (action == "details" && !rows.empty()) {
    // An option's details (the drop pods' weapons) open over the options, which stay pending.
    const int row = std::clamp(frame.selected, 0, static_cast<int>(rows.size()) - 1);
    const std::string details = text_of(rows[static_cast<std::size_t>(row)], "details");
    if (ctx.content.screen(details)) push(state, "catalog/" + details);
    return;
  }
  if (action != "confirm" || rows.empty()) return;
  std::string next;
  // The way on is taken from the first link row whichever row was chosen, because the option rows
  // are alternatives and need not carry the link themselves.
  for (const Json& row : rows) {
    if (next.empty() && text_of(row, "kind") == "link") next = text_of(row, "link");
  }
  // The chosen option replaces the old value instead of being combined with it; a row without
  // limits writes 0.
  state.pending->entry.options = option_of(rows[frame.selected]);
  commit(state, ctx, next);
}

}  // namespace

// The whole remainder has to be a number: "maps-12" gives 12, while "maps-" and "maps-12x" give
// nothing. Callers use this to tell rule rows from other links.
std::optional<long long> rule_of_link(std::string_view link) {
  constexpr std::string_view kPrefix = "maps-";
  if (!link.starts_with(kPrefix)) return std::nullopt;
  const char* first = link.data() + kPrefix.size();
  const char* last = link.data() + link.size();
  long long id = 0;
  const auto [end, error] = std::from_chars(first, last, id);
  if (error != std::errc{} || end != last) return std::nullopt;
  return id;
}

// Works on a copy, so the rotation is unchanged until commit. An entry being edited, not added,
// still shows its old values.
std::vector<Entry> shown_rotation(const State& state) {
  std::vector<Entry> rotation = state.rotation;
  if (state.pending && state.pending->adding) {
    const int index = std::clamp(state.pending->index, 0, static_cast<int>(rotation.size()));
    rotation.insert(rotation.begin() + index, state.pending->entry);
  }
  return rotation;
}

// Edit is present in every case and comes first, so handle_rotation can open the menu on the front
// element without testing for an empty list.
std::vector<int> rotation_choices(const State& state) {
  std::vector<int> choices = {kEdit};
  if (static_cast<int>(state.rotation.size()) < kMaxEntries) choices.push_back(kAdd);
  if (state.rotation.size() > 1) choices.push_back(kDelete);
  return choices;
}

// The "Next" row is a fixed index outside the range of games, so it is left alone; clamping would
// move the selection off it onto a game. Every rotation frame in the stack is corrected, not just
// the one on top.
void fit_rotation_frames(State& state) {
  const int size = static_cast<int>(state.rotation.size());
  for (Frame& frame : state.frames) {
    if (frame.page != "rotation") continue;
    if (frame.selected != kNextRow)
      frame.selected = std::clamp(frame.selected, 0, std::min(size, kMaxEntries - 1));
    frame.scroll = std::clamp(frame.scroll, 0, scroll_limit(state));
    frame.previous = -1;
    frame.direction = 0;
  }
}

void handle_rotation(State& state, const Ctx& ctx) {
  Frame& frame = top(state);
  const std::vector<int> rows = rotation_rows(state);
  const std::string action = pointer_action(state, ctx, rows);
  // Scrolling leaves the selection where it is, so the selected row may be out of view until the
  // next vertical move.
  if (action == "scroll" && ctx.event.index) {
    frame.scroll = static_cast<int>(
        std::clamp(*ctx.event.index, 0LL, static_cast<long long>(scroll_limit(state))));
    return;
  }
  if (const int dy = vertical(action); dy != 0) {
    select(frame, neighbour(rows, frame.selected, dy, false), ctx.now);
    // "Next" is not part of the scrolled rows, so reaching it leaves the list where it stands.
    if (frame.selected != kNextRow) {
      frame.scroll = scroll_to_show(frame.scroll, frame.selected, kVisible, scroll_limit(state));
    }
    return;
  }
  if (action == "back") return pop(state);
  if (action != "confirm") return;
  const int row = frame.selected;
  const int size = static_cast<int>(state.rotation.size());
  if (row == kNextRow) return push(state, "settings");
  // A row that holds a game opens the menu over it, passing the row as the frame's entry.
  if (row < size) {
    const std::vector<int> choices = rotation_choices(state);
    return push(state, "catalog/actions", choices.front(), row);
  }
  if (row == size && size < kMaxEntries) {
    // The empty row adds a game at the end, starting from the last one.
    const Entry start = size > 0 ? state.rotation.back() : Entry{};
    start_picker(state, ctx, Pending{size, start, true}, "rules");
  }
}

bool handle_rotation_screen(State& state, const Ctx& ctx, const Json& screen,
                            const std::string& layout) {
  // The menu comes before the check on a pending entry because it is where an edit begins, with
  // nothing held yet.
  if (layout == "actions") {
    handle_actions(state, ctx, screen);
    return true;
  }
  // Without an entry and something pending, these layouts are not part of an edit, and false
  // leaves the action to the caller.
  if (top(state).entry < 0 || !state.pending) return false;
  if (layout == "rules")
    handle_rules(state, ctx, screen);
  else if (layout == "maps")
    handle_maps(state, ctx, screen);
  else if (layout == "map-options")
    handle_options(state, ctx, screen);
  else
    return false;
  return true;
}

}  // namespace host::pages
