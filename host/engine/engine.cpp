/*
 * Turns one console event into the next state of a session, and a state into the JSON the consoles
 * are shown. A step works on a copy: it refuses repeated events and events raised on a state that
 * is gone, and hands the rest to the editor, the tips panel or the top page. If something changed,
 * it numbers the change, remembers the console's sequence and settles the derived fields, in that
 * order. Settling digests the same menu that is presented, so the revision moves only when the
 * shown content does. The menu carries the change number out, and a later event brings it back as
 * its context.
 */
#include "host/engine/engine.hpp"

#include <algorithm>
#include <ranges>

#include "common/digest.hpp"
#include "host/engine/catalog.hpp"
#include "host/engine/editor.hpp"
#include "host/engine/history_screen.hpp"
#include "host/engine/navigation.hpp"
#include "host/engine/room.hpp"
#include "host/engine/rotation.hpp"
#include "host/engine/settings_forms.hpp"

namespace host {

namespace {

constexpr std::size_t kChangeLog = 64;  // changes remembered for type-ahead of one console
constexpr std::size_t kInstances = 32;  // consoles whose last sequence is remembered

// The id goes along so that an event raised on a different state is refused even when the change
// numbers happen to agree.
Json context_of(const State& state) { return {{"change", state.change}, {"id", state.id}}; }

// Whether an event raised on `context` may still be applied: the state it saw is the current
// one, or every change since was made by the same console (keys typed ahead of its answers).
bool context_holds(const State& state, const Event& event) {
  // A context without an id reads as null here, which differs from the state's string, so it is
  // refused like a wrong one.
  const Json& context = event.context;
  if (!context.is_object() || context.value("id", Json()) != Json(state.id)) return false;
  const auto it = context.find("change");
  if (it == context.end() || !it->is_number_integer()) return false;
  const long long seen = it->get<long long>();
  if (seen == state.change) return true;
  // The log must reach back to the change the event saw, or another console's change could have
  // dropped out of it unnoticed. With 64 entries at change 100 it holds 37 to 100, so a context of
  // 36 can still be judged and one of 35 is refused.
  if (seen > state.change || state.change - seen > static_cast<long long>(state.changes.size())) {
    return false;
  }
  // Entries up to `seen` were already known to the console. With change 10 and a context of 7,
  // entries 8, 9 and 10 must all be its own.
  return std::all_of(state.changes.begin(), state.changes.end(), [&](const auto& change) {
    return change.first <= seen || change.second == event.instance;
  });
}

// Runs after note_change, so the console gets the newest change number of all and cannot be the
// one evicted below. Both maps are written and trimmed together to keep the same keys.
void remember_sequence(State& state, const Event& event) {
  state.sequences[event.instance] = event.sequence;
  state.last_seen[event.instance] = state.change;
  while (state.sequences.size() > kInstances) {
    const auto oldest =
        std::min_element(state.last_seen.begin(), state.last_seen.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    // The key is read through `oldest`, so this erase comes before the one that invalidates the
    // iterator.
    state.sequences.erase(oldest->first);
    state.last_seen.erase(oldest);
  }
}

// The menu part of a state that events change, without the bookkeeping.
bool same_menu(const State& a, const State& b) {
  // A member that events can change has to be compared here. Otherwise a step that touches only
  // that member returns early, with no change number, no remembered sequence and no new revision.
  return a.frames == b.frames && a.draft == b.draft && a.password == b.password &&
         a.rotation == b.rotation && a.editor == b.editor && a.details == b.details &&
         a.pending == b.pending && a.settings_revision == b.settings_revision;
}

// The tests run in order of focus: an open editor takes the event before the tips panel, and the
// panel before the page. The page under them sees nothing until they close.
void dispatch(State& state, const pages::Ctx& ctx) {
  const std::string& action = ctx.event.action;
  if (state.editor) return pages::handle_editor(state, ctx);
  if (!state.details.is_null()) {
    // The tips panel takes the focus until it is closed.
    if (action == "back" || action == "details" || action == "confirm") state.details = nullptr;
    // Other actions are swallowed while the panel is open, so they cannot alter the page behind
    // it.
    return;
  }
  const std::string page = pages::top(state).page;
  if (page == "room") return pages::handle_room(state, ctx);
  if (page == "history") return pages::handle_history(state, ctx);
  if (page == "history-entry") return pages::handle_history_entry(state, ctx);
  if (page == "history-restore") return pages::handle_history_restore(state, ctx);
  if (page == "rotation") return pages::handle_rotation(state, ctx);
  if (page == "settings") return pages::handle_settings(state, ctx);
  if (page == "tdm") return pages::handle_tdm(state, ctx);
  if (page == "common") return pages::handle_common(state, ctx);
  // Pages not named above end up here, so a page with a handler of its own needs its test before
  // this line.
  return pages::handle_catalog(state, ctx);
}

// Two menus with equal digests show the same thing. Only top-level members are dropped, so the
// editor's own nested revision still counts.
std::string digest_of(const Json& menu) {
  Json stable = menu;
  // These move without the content moving. The revision is itself raised when the digest differs,
  // so leaving it in would make the next digest differ again.
  for (const char* clock : {"server_time", "epoch", "selection_epoch", "revision", "context"}) {
    stable.erase(clock);
  }
  std::string text = common::compact_json(stable);
  // Only equality matters here: should hashing fail, the text itself still compares exactly.
  const auto digest = common::sha256(text);
  return digest ? common::to_hex(*digest) : text;
}

// The page shows it while the draft is not what is applied. Before the first Apply nothing
// has changed yet: the server simply has not had these settings.
std::string notice_of(const State& state) {
  return state.applied_revision == 0
             ? "Not applied yet: choose Apply to use these settings on the server."
             : "Settings changed: choose Apply to use them on the server.";
}

Json present_menu(const State& state, const Content& content, const HistoryEntries& history,
                  long long now) {
  const Frame& frame = pages::top(state);
  // Without a screen for the page the layout stays empty, and the layout-dependent members below
  // are left out.
  const Json* screen = screen_for_page(content, frame.page);
  const std::string layout = screen ? text_of(*screen, "layout") : "";

  Json draft = to_json(state.draft);
  // Counted in UTF-16 units, as the editor counts its text; the password itself is not put in the
  // menu.
  draft["password_length"] = static_cast<long long>(to_utf16(state.password).size());
  Json rotation = Json::array();
  for (const Entry& entry : pages::shown_rotation(state)) {
    rotation.push_back({{"rule", entry.rule}, {"map", entry.map}, {"vossel", entry.vossel()}});
  }
  Json menu = {{"page", frame.page},           {"revision", state.revision},
               {"context", context_of(state)}, {"epoch", state.epoch},
               {"server_time", now},           {"selected", frame.selected},
               {"scroll", frame.scroll},       {"base_revision", state.settings_revision},
               {"draft", std::move(draft)},    {"rotation", std::move(rotation)},
               {"notice", notice_of(state)}};
  if (frame.previous >= 0) {
    menu["previous_selection"] = frame.previous;
    menu["selection_direction"] = frame.direction;
  }
  if (frame.selection_epoch > 0) menu["selection_epoch"] = frame.selection_epoch;

  // Pickers and options over a rotation entry show the rotation under them.
  if (frame.entry >= 0 && (layout == "rules" || layout == "maps" || layout == "map-options")) {
    // Searched from the top down, so the nearest rotation frame supplies the scroll. The selection
    // is the entry being edited, and the scroll is adjusted to suit it.
    for (const auto& under : std::views::reverse(state.frames)) {
      if (under.page == "rotation") {
        menu["rotation_frame"] = {
            {"selected", frame.entry},
            {"scroll", pages::scroll_to_show(under.scroll, frame.entry, facts::kRotationVisible,
                                             facts::kRotationGames - facts::kRotationVisible)}};
        break;
      }
    }
  }
  // The first frame has nothing beneath it, and the index below would wrap around with fewer than
  // two.
  if (state.frames.size() >= 2) {
    const Frame& below = state.frames[state.frames.size() - 2];
    if (layout == "actions") {
      menu["choices"] = pages::rotation_choices(state);
      menu["underlay"] = {
          {"page", below.page}, {"scroll", below.scroll}, {"selected", frame.entry}};
    } else if (layout == "weapon-info" || layout == "map-layout") {
      menu["underlay"] = {
          {"page", below.page}, {"scroll", below.scroll}, {"selected", below.selected}};
    }
  }
  if (layout == "weapons" || layout == "weapon-info") {
    menu["weapon_editable"] = pages::weapons_editable(state);
  }
  if (layout == "map-options") menu["map_option_editable"] = state.pending.has_value();
  if (frame.page == "room") menu["history_page"] = "history";
  if (pages::is_history_page(frame.page)) pages::present_history(state, content, history, menu);
  if (!state.details.is_null()) menu["details"] = state.details;
  if (state.editor) menu["editor"] = pages::present_editor(*state.editor);
  return menu;
}

}  // namespace

// A refused event returns the state unchanged with no effects. The sequence is tested first, so a
// repeat is dropped whatever its context says.
Stepped step(const State& state, const Event& event, const Content& content,
             const HistoryEntries& history, long long now) {
  if (const auto last = state.sequences.find(event.instance);
      last != state.sequences.end() && event.sequence <= last->second) {
    return {state, {}};  // a repeated or older event of this console: applied once already
  }
  if (!context_holds(state, event)) return {state, {}};  // raised on a state that is gone
  Stepped stepped{state, {}};
  State& next = stepped.state;
  const pages::Ctx ctx{content, history, event, now, stepped.effects};
  dispatch(next, ctx);
  // An event that changes nothing leaves the state as it was, so that nothing is stored for
  // it. Its sequence need not be remembered: applied again onto this same state it still
  // changes nothing, and onto any later state its context or a newer sequence refuses it.
  if (same_menu(state, next) && stepped.effects == Effects{}) return stepped;
  // An effect without a menu change also gets here, so that its sequence is remembered and a
  // repeat does not raise it twice. Settling comes last because it digests the finished state.
  note_change(next, event.instance);
  remember_sequence(next, event);
  settle(next, content, history, now);
  return stepped;
}

// Numbers in the log are consecutive, which context_holds relies on when it compares a difference
// of change numbers with the log's size.
void note_change(State& state, const std::string& by) {
  ++state.change;
  state.changes.emplace_back(state.change, by);
  if (state.changes.size() > kChangeLog) state.changes.erase(state.changes.begin());
}

// Needs at least one frame. Settling again with nothing new to show leaves the revision alone.
void settle(State& state, const Content& content, const HistoryEntries& history, long long now) {
  const Frame& frame = pages::top(state);
  // The depth is part of the key, so the same page opened deeper in the stack counts as a new
  // screen and restarts the epoch.
  const std::string key = frame.page + "#" + std::to_string(state.frames.size());
  if (key != state.screen_key) {
    state.screen_key = key;
    state.epoch = now;
  }
  const std::string shown = digest_of(present_menu(state, content, history, now));
  if (shown != state.shown) {
    state.shown = shown;
    ++state.revision;
  }
}

// One error is shown at a time: an apply in progress hides an earlier apply error, which in turn
// hides a state error.
Json present(const State& state, const Content& content, const HistoryEntries& history,
             const GameServerStatus& host, long long now) {
  return {{"menu", present_menu(state, content, history, now)},
          {"host", {{"running", host.running}, {"applied_revision", state.applied_revision}}},
          {"error", state.applying               ? Json("Applying the settings…")
                    : !state.apply_error.empty() ? Json(state.apply_error)
                    : !state.state_error.empty() ? Json(state.state_error)
                                                 : Json(nullptr)}};
}

State initial_state(const Content& content, std::string id, long long now) {
  State state;
  state.id = std::move(id);
  state.frames.push_back(Frame{.page = "room"});
  // The weapon mask is 32 zero bytes, room for 256 bits; bit 0 is the switch, so restrictions
  // start off.
  state.draft = {.name = "Open Lobby",
                 .condition = 0,
                 .comment = "",
                 .briefing_minutes = 3LL,
                 .tdm = TdmSettings{.minutes = 10, .rounds = 3, .tickets = 250},
                 .common = CommonSettings{{"max_characters", 16LL},
                                          {"friendly_fire", false},
                                          {"lock_on", true},
                                          {"enemy_nametags", true},
                                          {"silent_mode", false},
                                          {"auto_assign_teams", true},
                                          {"switch_positions", false},
                                          {"team_kill_limit", 3LL},
                                          {"idle_minutes", 5LL},
                                          {"weapon_mask", WeaponMask(32, 0)}}};
  // The first game: the first map of the first rule's list.
  Entry first;
  // If the content has no such screen, or no row with a map, the entry keeps its default map; the
  // rotation still starts with one game.
  if (const Json* maps = content.screen("maps-0")) {
    for (const Json& row : screen_rows(*maps)) {
      if (row.contains("mapId")) {
        first.map = int_of(row, "mapId");
        break;
      }
    }
  }
  state.rotation.push_back(first);
  settle(state, content, {}, now);
  return state;
}

// Unlike the menu, this holds the password itself and the options of each rotation entry, and
// takes the rotation as stored, not as a page shows it.
Json settings_document(const State& state) {
  Json rotation = Json::array();
  for (const Entry& entry : state.rotation) {
    rotation.push_back({{"rule", entry.rule},
                        {"map", entry.map},
                        {"vossel", entry.vossel()},
                        {"options", entry.options}});
  }
  Json out = to_json(state.draft);
  out["password"] = state.password;
  out["rotation"] = std::move(rotation);
  out["revision"] = state.settings_revision;
  return out;
}

}  // namespace host
