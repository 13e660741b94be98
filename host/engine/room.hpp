// The room page: its text fields, the condition, the rotation and the history.
#pragma once

#include "host/engine/forms.hpp"
#include "host/engine/state.hpp"

namespace host::pages {

void handle_room(State& state, const Ctx& ctx);

}  // namespace host::pages
