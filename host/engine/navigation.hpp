// The frames of the menu: the page on top, going into a page and back, and moving the
// selection within one.
#pragma once

#include <string>
#include <vector>

#include "host/engine/state.hpp"

namespace host::pages {

Frame& top(State& state);
const Frame& top(const State& state);
void push(State& state, std::string page, int selected = 0, int entry = -1);
void pop(State& state);
// Moves the selection of a frame and records the move for the page's motion.
void select(Frame& frame, int row, long long now);
// The next row of `order` after (+1) or before (-1) the current one; clamped, or wrapping
// round when `wrap`.
int neighbour(const std::vector<int>& order, int current, int direction, bool wrap);
// The scroll that keeps `row` within `visible` rows, stepping in units of `step` rows.
int scroll_to_show(int scroll, int row, int visible, int limit, int step = 1);

}  // namespace host::pages
