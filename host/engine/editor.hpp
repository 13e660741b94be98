// The text editor over the room's fields: the game name, the password and the like.
#pragma once

#include <string>

#include "host/engine/forms.hpp"
#include "host/engine/state.hpp"

namespace host::pages {

void open_editor(State& state, int field);
void handle_editor(State& state, const Ctx& ctx);
Json present_editor(const Editor& editor);
std::string allowed_name_symbols();

}  // namespace host::pages
