// The interpreter over the content's screens: a screen's rows and their `kind`, `link`,
// `details` and `tabs` decide what the actions do, so every content screen works without a
// case of its own. Rotation actions and pickers are the exceptions (rotation.cpp).
#include "host/engine/catalog.hpp"

#include <algorithm>

#include "host/engine/navigation.hpp"
#include "host/engine/rotation.hpp"

namespace host::pages {

namespace {

// The tab screens a frame steps through: from `tabs`; bounded ones (weapon info, map layout)
// stop at their ends, the others go round.
void switch_tab(State& state, const Ctx& ctx, const Json& screen, int direction) {
  const Json tabs = screen.value("tabs", Json());
  if (!tabs.is_array() || tabs.empty()) return;
  const std::string current = top(state).page.substr(std::string("catalog/").size());
  const auto count = static_cast<long long>(tabs.size());
  long long at = 0;
  for (long long i = 0; i < count; ++i) {
    if (tabs[i] == Json(current)) at = i;
  }
  long long next = at + direction;
  if (screen.value("boundedTabs", false)) {
    if (next < 0 || next >= count) return;
  } else {
    next = (next % count + count) % count;
  }
  if (!tabs[next].is_string() || !ctx.content.screen(tabs[next].get<std::string>()) || next == at)
    return;
  Frame& frame = top(state);
  frame.page = "catalog/" + tabs[next].get<std::string>();
  frame.selected = 0;
  frame.scroll = 0;
  frame.previous = -1;
  frame.direction = 0;
}

// Locks or unlocks weapons in the draft's restriction mask; bit 0 is the switch itself.
void set_restriction(State& state, int bit, std::optional<bool> value) {
  CommonSettings* common = state.draft.common.get();
  if (!common) return;
  CommonValue& member = (*common)["weapon_mask"];
  if (!std::holds_alternative<WeaponMask>(member)) member = WeaponMask{};
  auto& mask = std::get<WeaponMask>(member);
  const auto byte = static_cast<std::size_t>(bit / 8);
  if (mask.size() <= byte) mask.resize(byte + 1, 0);
  const int before = mask[byte];
  const int flag = 1 << (bit % 8);
  const bool on = value ? *value : (before & flag) == 0;
  const int after = on ? (before | flag) : (before & ~flag);
  if (after != before) {
    mask[byte] = after;
    settings_changed(state);
  }
}

void confirm_weapon(State& state, const Ctx& ctx, const Json& screen, int row) {
  const Json& rows = screen_rows(screen);
  if (row == 0 || row == 1) {
    // The first two rows unlock or lock every weapon of every tab.
    const Json tabs = screen.value("tabs", Json::array());
    for (const Json& tab : tabs) {
      const Json* tab_screen =
          tab.is_string() ? ctx.content.screen(tab.get<std::string>()) : nullptr;
      if (!tab_screen) continue;
      for (const Json& r : screen_rows(*tab_screen)) {
        if (const int bit = restriction_bit(r); bit >= 0) set_restriction(state, bit, row == 1);
      }
    }
    return;
  }
  if (const int bit = restriction_bit(rows[row]); bit >= 0)
    set_restriction(state, bit, std::nullopt);
}

}  // namespace

int restriction_bit(const Json& row) {
  const Json bit = member_of(row, "restrictionBit");
  if (!bit.is_number_integer()) return -1;
  const auto value = bit.get<long long>();
  return value >= 0 && value < facts::kRestrictionBits && value != facts::kRestrictionSwitchBit
             ? static_cast<int>(value)
             : -1;
}

bool weapons_editable(const State& state) {
  // The weapon screens edit the draft when they were opened from the common settings form.
  return std::any_of(state.frames.begin(), state.frames.end(),
                     [](const Frame& frame) { return frame.page == "common"; }) &&
         state.draft.common.get() != nullptr;
}

void handle_catalog(State& state, const Ctx& ctx) {
  const Json* found = screen_for_page(ctx.content, top(state).page);
  if (!found) {
    // A page the content no longer has (another content version): only "back" leads out.
    if (ctx.event.action == "back") pop(state);
    return;
  }
  const Json& screen = *found;
  const std::string layout = text_of(screen, "layout");
  if (handle_rotation_screen(state, ctx, screen, layout)) return;

  const Json& rows = screen_rows(screen);
  const int count = static_cast<int>(rows.size());
  const int visible = screen_visible(screen);
  const bool grid = layout == "weapons";
  const int step = grid ? facts::kWeaponColumns : 1;
  const int limit =
      grid ? std::max(0, (count - visible + step - 1) / step * step) : std::max(0, count - visible);
  Frame& frame = top(state);
  std::string action = ctx.event.action;

  if ((action == "select" || action == "activate") && ctx.event.index && *ctx.event.index >= 0 &&
      *ctx.event.index < count) {
    select(frame, static_cast<int>(*ctx.event.index), ctx.now);
    frame.scroll = scroll_to_show(frame.scroll, frame.selected, visible, limit, step);
    if (action == "select") return;
    action = "confirm";
  }
  if (action == "scroll" && ctx.event.index) {
    frame.scroll =
        static_cast<int>(std::clamp(*ctx.event.index, 0LL, static_cast<long long>(limit)));
    frame.scroll -= frame.scroll % step;
    return;
  }
  if (action == "previous-tab" || action == "next-tab") {
    return switch_tab(state, ctx, screen, action == "next-tab" ? 1 : -1);
  }
  if (action == "back") return pop(state);
  if (count == 0) return;

  const int dy = vertical(action), dx = horizontal(action);
  if (dy != 0 || (grid && dx != 0)) {
    const int move = grid ? dy * facts::kWeaponColumns + dx : dy;
    const int target = std::clamp(frame.selected + move, 0, count - 1);
    select(frame, target, ctx.now);
    frame.scroll = scroll_to_show(frame.scroll, frame.selected, visible, limit, step);
    return;
  }
  const int selected = std::clamp(frame.selected, 0, count - 1);
  const Json& row = rows[selected];
  if (action == "details") {
    const std::string details = text_of(row, "details");
    if (ctx.content.screen(details)) push(state, "catalog/" + details);
    return;
  }
  if (action != "confirm") return;
  if (grid && weapons_editable(state)) return confirm_weapon(state, ctx, screen, selected);
  if (member_of(row, "applies") == Json(true)) {
    // The rule settings after a rotation edit: apply, and back to the rotation.
    ctx.effects.apply = true;
    while (state.frames.size() > 1 && top(state).page != "rotation") pop(state);
    return;
  }
  const std::string link = text_of(row, "link");
  if (text_of(row, "kind") == "link" && ctx.content.screen(link)) {
    push(state, "catalog/" + link);
  } else if (grid && ctx.content.screen(text_of(row, "details"))) {
    push(state, "catalog/" + text_of(row, "details"));  // inspect a weapon
  }
}

}  // namespace host::pages
