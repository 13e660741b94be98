// The rotation page with its actions over an entry and its pickers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/engine/forms.hpp"
#include "host/engine/state.hpp"

namespace host::pages {

void handle_rotation(State& state, const Ctx& ctx);

// Rotation entries as shown: with a game being added already in its place.
std::vector<Entry> shown_rotation(const State& state);
// Keeps the rotation page's selection and scroll within a rotation that changed under it.
void fit_rotation_frames(State& state);
// The actions offered for a rotation entry (0 Edit, 1 Add, 2 Delete).
std::vector<int> rotation_choices(const State& state);
// The rule id a rule-list row stands for: its link "maps-<id>".
std::optional<long long> rule_of_link(std::string_view link);
// Rotation actions and pickers over a rotation entry, for the catalog interpreter: true when
// the frame is one of them and the action was theirs.
bool handle_rotation_screen(State& state, const Ctx& ctx, const Json& screen,
                            const std::string& layout);

}  // namespace host::pages
