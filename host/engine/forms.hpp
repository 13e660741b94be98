// What the page modules share: the event in hand, how actions name rows and directions, and
// the steps of a numeric value.
#pragma once

#include <string>
#include <vector>

#include "host/engine/content.hpp"
#include "host/engine/event.hpp"
#include "host/engine/history_entry.hpp"
#include "host/engine/state.hpp"

namespace host::pages {

struct Ctx {
  const Content& content;
  const HistoryEntries& history;
  const Event& event;
  long long now;
  Effects& effects;  // what the event asks of the shell
};

// Marks draft, password or rotation as changed: the settings revision moves on and a shown
// apply failure is done with.
void settings_changed(State& state);
// The direction of an up/down/left/right action: -1, +1, or 0 for anything else.
int vertical(const std::string& action);
// Pointer actions name a row by `index`: "select" moves the selection there, "activate"
// moves it and confirms, "decrease"/"increase" move it and step the value. Returns the key
// action to carry out on the (new) selection: "confirm", "left", "right", the action itself
// when it names no row, or nothing.
std::string pointer_action(State& state, const Ctx& ctx, const std::vector<int>& rows);
int horizontal(const std::string& action);

// A numeric value's bounds.
struct Limits {
  long long min = 0;
  long long max = 0;
  long long step = 1;
};
long long step_within(long long value, int direction, const Limits& limits);

// Moves the selection of the top frame to the next row of `order` up (-1) or down (+1).
void move_vertically(State& state, const Ctx& ctx, const std::vector<int>& order, int dy);

}  // namespace host::pages
