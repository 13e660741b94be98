// The settings forms that the page composes from the draft: "settings", "tdm" and "common".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/engine/content.hpp"
#include "host/engine/forms.hpp"
#include "host/engine/state.hpp"

namespace host::pages {

void handle_settings(State& state, const Ctx& ctx);
void handle_tdm(State& state, const Ctx& ctx);
void handle_common(State& state, const Ctx& ctx);

// A common row bound to a draft member, as the content binds it (pageTexts.common[row].binds):
// "briefing_minutes" is the draft's own, "common.<key>" a member of its "common"; a row with
// limits steps a number within them, the restriction rows switch the weapon restrictions or
// open the restricted weapons, anything else is a switch.
struct CommonBinding {
  int row = 0;
  std::string key;
  bool own = false;
  bool number = false;
  std::string restriction;
};
inline constexpr std::string_view kRestrictionSwitch = "switch", kRestrictedWeapons = "weapons";
std::vector<CommonBinding> common_bindings(const Content& content);
// The common form's rows (those of the screen "common-readonly"), and the row of the
// restriction switch or of the restricted weapons (-1 when the content has none).
int common_row_count(const Content& content);
int common_restriction_row(const Content& content, std::string_view restriction);
bool common_row_enabled(const Content& content, const Draft& draft, int row);
// The draft's "tdm" member that the Team Deathmatch form's value row `field` binds
// (0 <= field < facts::kTdmValues).
std::string tdm_member(int field);
// The limits of the Team Deathmatch values (by their rows, the rule's fields in order) and of the
// numeric common rows, from the content; none (the value does not step) when it gives none.
std::optional<Limits> tdm_limits(const Content& content, int field);
std::optional<Limits> common_limits(const Content& content, int row);

}  // namespace host::pages
