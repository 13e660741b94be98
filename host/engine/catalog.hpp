// The catalog interpreter: every screen of the content that no page module handles itself.
#pragma once

#include "host/engine/forms.hpp"
#include "host/engine/state.hpp"

namespace host::pages {

void handle_catalog(State& state, const Ctx& ctx);
bool weapons_editable(const State& state);
// The restriction bit a weapon row stands for: its `restrictionBit`, which the content's
// generator gives every weapon row; -1 when it has none, or one outside the bits weapons take.
int restriction_bit(const Json& row);

}  // namespace host::pages
