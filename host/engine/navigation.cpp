/*
 * Keeps the menu's pages as a stack of frames in the state, the last being the one on top, and
 * does the arithmetic of selection and scrolling. `top` needs at least one frame, which `pop`
 * preserves.
 */
#include "host/engine/navigation.hpp"

#include <algorithm>

namespace host::pages {

Frame& top(State& state) { return state.frames.back(); }
const Frame& top(const State& state) { return state.frames.back(); }

void push(State& state, std::string page, int selected, int entry) {
  state.frames.push_back(Frame{.page = std::move(page), .selected = selected, .entry = entry});
}

void pop(State& state) {
  if (state.frames.size() > 1) state.frames.pop_back();
}

void select(Frame& frame, int row, long long now) {
  // Selecting the same row again must not restart the motion.
  if (row == frame.selected) return;
  frame.previous = frame.selected;
  frame.direction = row > frame.selected ? 1 : -1;
  frame.selection_epoch = now;
  frame.selected = row;
}

int neighbour(const std::vector<int>& order, int current, int direction, bool wrap) {
  if (order.empty()) return current;
  const auto it = std::find(order.begin(), order.end(), current);
  // A current row that is not in `order` leads to the first one, whatever the direction.
  if (it == order.end()) return order.front();
  const auto size = static_cast<long long>(order.size());
  long long at = (it - order.begin()) + direction;
  // The second modulo handles negatives: from row 0 of 3 going up, -1 becomes 2.
  if (wrap)
    at = ((at % size) + size) % size;
  else
    at = std::clamp(at, 0LL, size - 1);
  return order[static_cast<std::size_t>(at)];
}

int scroll_to_show(int scroll, int row, int visible, int limit, int step) {
  if (row < scroll) scroll = row / step * step;
  // With 6 visible, step 2 and row 9, scroll becomes (9 - 6 + 2) / 2 * 2 = 4, showing rows 4 to 9.
  if (row >= scroll + visible) scroll = (row - visible + step) / step * step;
  return std::clamp(scroll, 0, std::max(0, limit));
}

}  // namespace host::pages
