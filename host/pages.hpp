// Internal to the engine: what the page modules share. Each explicit page (room and its
// editor, rotation with its actions and pickers, the settings forms) and the catalog
// interpreter handles the actions of its own frame through these helpers.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/content.hpp"
#include "host/engine.hpp"
#include "host/state.hpp"

namespace host::pages {

struct Ctx {
  const Content& content;
  const HistoryEntries& history;
  const Event& event;
  long long now;
};

Frame& top(State& state);
const Frame& top(const State& state);
void push(State& state, std::string page, int selected = 0, int entry = -1);
void pop(State& state);
// Moves the selection of a frame and records the move for the page's motion.
void select(Frame& frame, int row, long long now);
// The next row of `order` after (+1) or before (-1) the current one; clamped, or wrapping
// round when `wrap`.
int neighbour(const std::vector<int>& order, int current, int direction, bool wrap);
// The scroll that keeps `row` within `visible` rows, stepping in units of `step` rows.
int scroll_to_show(int scroll, int row, int visible, int limit, int step = 1);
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

// Editor (room's text fields).
void open_editor(State& state, int field);
void handle_editor(State& state, const Ctx& ctx);
Json present_editor(const Editor& editor);
std::string allowed_name_symbols();

// Pages.
void handle_room(State& state, const Ctx& ctx);
void handle_rotation(State& state, const Ctx& ctx);
void handle_settings(State& state, const Ctx& ctx);
void handle_tdm(State& state, const Ctx& ctx);
void handle_common(State& state, const Ctx& ctx);
void handle_catalog(State& state, const Ctx& ctx);

// The history screens (history_screen.cpp): the list, one entry, the restore's confirmation.
void open_history(State& state);
void handle_history(State& state, const Ctx& ctx);
void handle_history_entry(State& state, const Ctx& ctx);
void handle_history_restore(State& state, const Ctx& ctx);
// Their members of the menu: "history" on the list, "history_entry" on the other two.
void present_history(const State& state, const Content& content, const HistoryEntries& history,
                     Json& menu);
inline bool is_history_page(std::string_view page) { return page.starts_with("history"); }

// Rotation entries as shown: with a game being added already in its place.
std::vector<Entry> shown_rotation(const State& state);
// Keeps the rotation page's selection and scroll within a rotation that changed under it.
void fit_rotation_frames(State& state);
// The actions offered for a rotation entry (0 Edit, 1 Add, 2 Delete).
std::vector<int> rotation_choices(const State& state);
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
bool common_row_enabled(const Content& content, const Json& draft, int row);
// The limits of the Team Deathmatch values (0 minutes, 1 rounds, 2 tickets) and of the
// numeric common rows, from the content; none (the value does not step) when it gives none.
std::optional<Limits> tdm_limits(const Content& content, int field);
std::optional<Limits> common_limits(const Content& content, int row);
bool weapons_editable(const State& state);
// The rule id a rule-list row stands for: its link "maps-<id>".
std::optional<long long> rule_of_link(std::string_view link);
// The restriction bit a weapon row stands for: its `restrictionBit`, which the content's
// generator gives every weapon row; -1 when it has none, or one outside the bits weapons take.
int restriction_bit(const Json& row);

}  // namespace host::pages

namespace host::pages {
// Rotation actions and pickers over a rotation entry, for the catalog interpreter: true when
// the frame is one of them and the action was theirs.
bool handle_rotation_screen(State& state, const Ctx& ctx, const Json& screen,
                            const std::string& layout);
}  // namespace host::pages
