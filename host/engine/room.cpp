/*
 * Turns one input on the room page into a change of the session state. Movement comes first, then
 * the stepping of the condition, then confirm, history and details, so confirm on the condition
 * row steps it while the content lists conditions. Other pages and the text editor open on the
 * same state.
 */
#include "host/engine/room.hpp"

#include <numeric>

#include "host/engine/editor.hpp"
#include "host/engine/history_screen.hpp"
#include "host/engine/navigation.hpp"

namespace host::pages {

namespace {

constexpr int kNameRow = facts::row_of(facts::kRoomRows, "name");
constexpr int kConditionRow = facts::row_of(facts::kRoomRows, "condition");
constexpr int kRotationRow = facts::row_of(facts::kRoomRows, "rotation");

}  // namespace

void handle_room(State& state, const Ctx& ctx) {
  static const std::vector<int> kRows = [] {
    std::vector<int> rows(facts::kRoomRows.size());
    std::iota(rows.begin(), rows.end(), 0);
    return rows;
  }();
  const std::string action = pointer_action(state, ctx, kRows);
  Frame& frame = top(state);
  if (const int dy = vertical(action); dy != 0) return move_vertically(state, ctx, kRows, dy);
  const int dx = horizontal(action);
  const auto conditions =
      static_cast<long long>(member_of(ctx.content.page_texts(), "conditions").size());
  // Confirm steps by 1. Adding the count keeps the sum from going negative: with 5 conditions, 0
  // stepped by -1 gives (0 - 1 + 5) % 5 = 4. An empty list skips this branch, which would divide
  // by zero.
  if (frame.selected == kConditionRow && conditions > 0 && (dx != 0 || action == "confirm")) {
    // Conditions step round the content's list.
    state.draft.condition = (state.draft.condition + (dx != 0 ? dx : 1) + conditions) % conditions;
    settings_changed(state);
  } else if (action == "confirm") {
    if (frame.selected == kRotationRow) return push(state, "rotation");
    open_editor(state, frame.selected);
  } else if (action == "history") {
    open_history(state);
  } else if (action == "details" && frame.selected == kNameRow) {
    state.details =
        "A game name takes letters, digits, blanks and these symbols: " + allowed_name_symbols();
  }
}

}  // namespace host::pages
