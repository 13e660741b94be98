/*
 * Gives the page handlers one vocabulary: pointer actions are turned into the key actions they
 * stand for, which the handlers then carry out on the selected row. The helpers beside it turn key
 * names into directions and apply these to a row or a number.
 */
#include "host/engine/forms.hpp"

#include <algorithm>
#include <optional>

#include "host/engine/navigation.hpp"

namespace host::pages {

void settings_changed(State& state) {
  ++state.settings_revision;
  state.apply_error.clear();
  state.state_error.clear();
}

int vertical(const std::string& action) { return action == "up" ? -1 : action == "down" ? 1 : 0; }
int horizontal(const std::string& action) {
  return action == "left" ? -1 : action == "right" ? 1 : 0;
}

namespace {
// The row an index-carrying action names, when it is one of `rows`.
std::optional<int> named_row(const Ctx& ctx, const std::vector<int>& rows) {
  if (!ctx.event.index) return std::nullopt;
  const long long index = *ctx.event.index;
  // Compared as a long long before the cast, so an index too large for int cannot wrap round to a
  // real row.
  if (std::find(rows.begin(), rows.end(), index) == rows.end()) return std::nullopt;
  return static_cast<int>(index);
}
}  // namespace

std::string pointer_action(State& state, const Ctx& ctx, const std::vector<int>& rows) {
  const std::string& action = ctx.event.action;
  if (action != "select" && action != "activate" && action != "decrease" && action != "increase") {
    return action;
  }
  const auto row = named_row(ctx, rows);
  // A pointer action on a row that is not offered becomes an empty action and leaves the selection
  // alone.
  if (!row) return {};
  select(top(state), *row, ctx.now);
  if (action == "activate") return "confirm";
  if (action == "decrease") return "left";
  if (action == "increase") return "right";
  return {};
}

// With step 10 and max 100, a value of 95 stepped up gives 105 and is clamped to 100; stepping
// down from there gives 90, not 95.
long long step_within(long long value, int direction, const Limits& limits) {
  return std::clamp(value + direction * limits.step, limits.min, limits.max);
}

void move_vertically(State& state, const Ctx& ctx, const std::vector<int>& order, int dy) {
  Frame& frame = top(state);
  select(frame, neighbour(order, frame.selected, dy, false), ctx.now);
}

}  // namespace host::pages
