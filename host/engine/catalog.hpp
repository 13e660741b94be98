// The catalog interpreter: every screen of the content that no page module handles itself.
#pragma once

#include "host/engine/forms.hpp"
#include "host/engine/state.hpp"

namespace host::pages {

void handle_catalog(State& state, const Ctx& ctx);
bool weapons_editable(const State& state);
// The restriction bit a weapon row stands for ("weapon-info-w3-0" → 3, "…-i22-…" → 118), by
// the content's rule (facts::kRestriction…); -1 when it stands for none.
int restriction_bit(const Json& row);

}  // namespace host::pages
