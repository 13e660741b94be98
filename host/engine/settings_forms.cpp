/*
 * Steps, switches and navigates the settings, Team Deathmatch and common forms over the session's
 * draft. Each handler first lists the rows that can be selected now, lets the navigation helpers
 * read the action against that list, and then acts on the selected row. Which common rows exist,
 * what they bind and how far numbers step comes from the content, looked up again on each input. A
 * value that really changes is reported through settings_changed, while Apply only sets a flag in
 * the effects for the caller.
 */
#include "host/engine/settings_forms.hpp"

#include <algorithm>
#include <array>

#include "host/engine/navigation.hpp"

namespace host::pages {

namespace {

// A row's numeric bounds from its `limits`, when it has sound ones.
std::optional<Limits> row_limits(const Json& row) {
  // Bounds are rejected when min or max is missing or not an integer, when min exceeds max, or
  // when the step is below 1. A missing step counts as 1. The callers can therefore pass the
  // result to step_within without checking it.
  const Json& limits = member_of(row, "limits");
  if (!limits.is_object() || !limits.contains("min") || !limits.contains("max"))
    return std::nullopt;
  const auto min = limits.find("min"), max = limits.find("max");
  if (!min->is_number_integer() || !max->is_number_integer()) return std::nullopt;
  const Limits found{min->get<long long>(), max->get<long long>(), int_of(limits, "step", 1)};
  if (found.min > found.max || found.step < 1) return std::nullopt;
  return found;
}

std::optional<CommonBinding> binding(const Content& content, int row) {
  // The vector is a temporary that lives until the loop ends, so the match can be moved out of it.
  for (CommonBinding& b : common_bindings(content)) {
    if (b.row == row) return std::move(b);
  }
  return std::nullopt;
}

constexpr int kSettingsCommonRow = facts::row_of(facts::kSettingsRows, "common");
constexpr int kSettingsTdmRow = facts::row_of(facts::kSettingsRows, "tdm");
constexpr int kSettingsApplyRow = facts::row_of(facts::kSettingsRows, "apply");
constexpr int kTdmCommonRow = facts::row_of(facts::kTdmRows, "common");
constexpr int kTdmApplyRow = facts::row_of(facts::kTdmRows, "apply");

// The common form opens on the row that binds the briefing time, which these forms need.
void open_common(State& state, const Content& content) {
  // Row 0 is used when the content binds no row to the briefing time.
  int row = 0;
  for (const CommonBinding& b : common_bindings(content)) {
    if (b.own && b.key == "briefing_minutes") row = b.row;
  }
  push(state, "common", row);
}

// A draft without the mask, or with something else in its place, counts as switched off.
bool weapon_switch_on(const Draft& draft) {
  const CommonValue* mask = common_member(draft, "weapon_mask");
  const auto* bits = mask ? std::get_if<WeaponMask>(mask) : nullptr;
  return bits && restriction_switch_on(*bits);
}

}  // namespace

// Rows that name no draft member are left out, so the row number is stored with each binding and
// differs from its position in the result. The prefix decides where the value lives:
// "common.weapon_mask" becomes the key "weapon_mask" of the common part, and "briefing_minutes"
// stays whole and is marked own.
std::vector<CommonBinding> common_bindings(const Content& content) {
  constexpr std::string_view kCommon = "common.";
  std::vector<CommonBinding> out;
  const Json& rows = member_of(content.page_texts(), "common");
  for (std::size_t row = 0; rows.is_array() && row < rows.size(); ++row) {
    const Json& binds = member_of(rows[row], "binds");
    std::string draft = text_of(binds, "draft");
    if (draft.empty()) continue;
    const bool own = !draft.starts_with(kCommon);
    out.push_back(CommonBinding{.row = static_cast<int>(row),
                                .key = own ? draft : draft.substr(kCommon.size()),
                                .own = own,
                                .number = member_of(rows[row], "limits").is_object(),
                                .restriction = text_of(binds, "restriction")});
  }
  return out;
}

int common_row_count(const Content& content) {
  const Json* screen = content.screen("common-readonly");
  return screen ? static_cast<int>(screen_rows(*screen).size()) : 0;
}

int common_restriction_row(const Content& content, std::string_view restriction) {
  for (const CommonBinding& b : common_bindings(content)) {
    if (b.restriction == restriction) return b.row;
  }
  return -1;
}

// A row can be selected only when the draft has something for it to act on. The draft's own
// members always qualify and unbound rows do not. The restricted weapons need the switch on, or a
// draft without a common part; the switch needs a real mask; the other rows need a value that is
// not empty.
bool common_row_enabled(const Content& content, const Draft& draft, int row) {
  const auto b = binding(content, row);
  if (!b) return false;
  if (b->own) return true;
  if (b->restriction == kRestrictedWeapons) return !draft.common.get() || weapon_switch_on(draft);
  const CommonValue* value = common_member(draft, b->key);
  if (b->restriction == kRestrictionSwitch)
    return value && std::holds_alternative<WeaponMask>(*value);
  return value && !std::holds_alternative<std::monostate>(*value);
}

// A field outside the table makes at() throw, so callers keep to 0 up to kTdmValues - 1.
std::string tdm_member(int field) {
  return std::string(
      facts::kTdmRows.at(static_cast<std::size_t>(field)).substr(facts::kTdmValuePrefix.size()));
}

std::optional<Limits> tdm_limits(const Content& content, int field) {
  // The Team Deathmatch rule's numeric fields, in the order of the form's value rows.
  const Json* record = content.screen("rule-" + std::to_string(facts::kTdmRule));
  if (!record) return std::nullopt;
  int seen = 0;
  for (const Json& row : screen_rows(*record)) {
    // Only rows with sound limits are counted, because seen advances only once limits has a value.
    // With rows of text, number, text, number, field 1 finds the fourth row.
    const auto limits = row_limits(row);
    if (limits && seen++ == field) return limits;
  }
  return std::nullopt;
}

std::optional<Limits> common_limits(const Content& content, int row) {
  const Json* record = content.screen("common-readonly");
  if (!record) return std::nullopt;
  const Json& rows = screen_rows(*record);
  if (row < 0 || row >= static_cast<int>(rows.size())) return std::nullopt;
  return row_limits(rows[static_cast<std::size_t>(row)]);
}

void handle_settings(State& state, const Ctx& ctx) {
  // Common Settings and Team Deathmatch appear only when the draft holds their values; Apply is
  // there in every case.
  std::vector<int> rows;
  if (state.draft.briefing_minutes.get()) rows.push_back(kSettingsCommonRow);
  if (state.draft.tdm.get()) rows.push_back(kSettingsTdmRow);
  rows.push_back(kSettingsApplyRow);
  const std::string action = pointer_action(state, ctx, rows);
  const int selected = top(state).selected;
  if (const int dy = vertical(action); dy != 0) return move_vertically(state, ctx, rows, dy);
  if (action == "back") return pop(state);
  // The selection may rest on a row that the draft no longer offers, so confirm is checked against
  // the list built above.
  if (action != "confirm" || std::find(rows.begin(), rows.end(), selected) == rows.end()) return;
  if (selected == kSettingsCommonRow) open_common(state, ctx.content);
  if (selected == kSettingsTdmRow) push(state, "tdm");
  if (selected == kSettingsApplyRow) ctx.effects.apply = true;
}

void handle_tdm(State& state, const Ctx& ctx) {
  // Top to bottom: Common Settings (it needs the briefing time), the values, Apply.
  std::vector<int> rows;
  if (state.draft.briefing_minutes.get()) rows.push_back(kTdmCommonRow);
  for (int field = 0; field < facts::kTdmValues; ++field) rows.push_back(field);
  rows.push_back(kTdmApplyRow);
  const std::string action = pointer_action(state, ctx, rows);
  const int selected = top(state).selected;
  if (const int dy = vertical(action); dy != 0) return move_vertically(state, ctx, rows, dy);
  if (action == "back") return pop(state);
  // The value rows are numbered from 0, so the selected row is also the field index.
  if (const int dx = horizontal(action); dx != 0 && selected >= 0 && selected < facts::kTdmValues) {
    TdmSettings* tdm = state.draft.tdm.get();
    if (!tdm) return;
    long long* value = tdm_value(*tdm, tdm_member(selected));
    if (!value) return;
    const auto limits = tdm_limits(ctx.content, selected);
    // Without limits from the content there is no known range, and the value stays as it is.
    if (!limits) return;
    const long long next = step_within(*value, dx, *limits);
    // At the end of the range the step gives the same number, and the draft is then not reported
    // as changed.
    if (next != *value) {
      *value = next;
      settings_changed(state);
    }
  } else if (action == "confirm" && selected == kTdmCommonRow && rows.front() == kTdmCommonRow) {
    // The test on the front row holds only when the briefing time is in the draft, since that
    // alone puts Common Settings at the top.
    open_common(state, ctx.content);
  } else if (action == "confirm" && selected == kTdmApplyRow) {
    ctx.effects.apply = true;
  }
}

void handle_common(State& state, const Ctx& ctx) {
  const int count = common_row_count(ctx.content);
  const Json* screen = ctx.content.screen("common-readonly");
  const int visible = screen ? screen_visible(*screen) : count;
  std::vector<int> rows;
  for (int row = 0; row < count; ++row) {
    if (common_row_enabled(ctx.content, state.draft, row)) rows.push_back(row);
  }
  std::string action = pointer_action(state, ctx, rows);
  Frame& frame = top(state);
  // Scrolling counts all rows, disabled ones included, because they still take up places in the
  // list. When everything fits the limit is 0.
  const int limit = std::max(0, count - visible);
  if (action == "scroll" && ctx.event.index) {
    frame.scroll =
        static_cast<int>(std::clamp(*ctx.event.index, 0LL, static_cast<long long>(limit)));
    return;
  }
  if (const int dy = vertical(action); dy != 0) {
    move_vertically(state, ctx, rows, dy);
    top(state).scroll = scroll_to_show(top(state).scroll, top(state).selected, visible, limit);
    return;
  }
  if (action == "back") return pop(state);
  const int selected = frame.selected;
  // Rows that are disabled ignore everything but movement, scrolling and back.
  if (std::find(rows.begin(), rows.end(), selected) == rows.end()) return;
  const int dx = horizontal(action);
  const auto b = binding(ctx.content, selected);
  // This row holds no value to step. It is handled before the general checks so that left and
  // right do nothing here and confirm opens the weapon list.
  if (b && b->restriction == kRestrictedWeapons) {
    if (action == "confirm") push(state, "catalog/weapons-0");
    return;
  }
  if (dx == 0 && action != "confirm") return;
  if (!b) return;
  // The draft's own members lie outside its common part, so there is no common value to look up;
  // own_number finds them further down.
  CommonValue* value = b->own ? nullptr : common_member(state.draft, b->key);
  if (auto* mask = value ? std::get_if<WeaponMask>(value) : nullptr;
      mask && b->restriction == kRestrictionSwitch) {
    // An empty mask gets its first byte so that there is one to flip. The exclusive or changes
    // only the switch bit, so the weapons chosen before are still marked when restrictions are
    // switched on again.
    if (mask->empty()) mask->push_back(0);
    (*mask)[0] ^= 1 << facts::kRestrictionSwitchBit;
    return settings_changed(state);
  }
  // Rows without limits are plain switches, and both directions as well as confirm turn them over.
  // A value that is not a boolean is left alone.
  if (!b->number) {
    bool* on = value ? std::get_if<bool>(value) : nullptr;
    if (!on) return;
    *on = !*on;
    return settings_changed(state);
  }
  long long* number = b->own  ? own_number(state.draft, b->key)
                      : value ? std::get_if<long long>(value)
                              : nullptr;
  const auto limits = common_limits(ctx.content, selected);
  // Numbers need a direction, so confirm on them does nothing.
  if (dx == 0 || !number || !limits) return;
  const long long after = step_within(*number, dx, *limits);
  if (after != *number) {
    *number = after;
    settings_changed(state);
  }
}

}  // namespace host::pages
