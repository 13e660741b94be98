// The menu engine as tables of key sequences: the page, selection and values each sequence
// leads to from a fresh session, through the fixture content.
#include "host/engine/engine.hpp"

#include <gtest/gtest.h>

#include <set>

#include "host/engine/catalog.hpp"
#include "host/engine/content.hpp"
#include "tests/host/session_harness.hpp"
#include "tests/host/walk_harness.hpp"

namespace {

using host::Json;
using host_test::Session;
using Keys = std::vector<std::string>;

// Four downs go from the name row (0) to Next (4), the room's last row, and confirm opens the
// rotation there.
const Keys kToRotation = {"down", "down", "down", "down", "confirm"};
// The left side is taken by value, so the shared sequences can be extended again and again without
// being changed.
Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The count must not be negative: the cast would turn it into an enormous size.
Keys repeat(const std::string& key, int times) {
  return Keys(static_cast<std::size_t>(times), key);
}

// One case: the keys pressed in a fresh session, then the page and row they must end on. An empty
// key list checks the starting menu.
struct Walk {
  const char* name;
  Keys keys;
  const char* page;
  int selected;
  // The names are JSON pointers from the root of the menu, so one case can look deep into it, as
  // "/rotation/0/map" does.
  Json expect;  // members of the menu that must equal these
};

class Walks : public testing::TestWithParam<Walk> {};

// Each case gets its own session, so no sequence depends on what an earlier one left behind. Only
// the menu after the last key is checked.
TEST_P(Walks, LeadToThePageSelectionAndValues) {
  const Walk& walk = GetParam();
  Session session;
  const Json menu = session.keys(walk.keys);
  EXPECT_EQ(menu["page"], walk.page);
  EXPECT_EQ(menu["selected"], walk.selected);
  for (const auto& [key, value] : walk.expect.items()) {
    // A member the menu lacks is read as null, so it fails with a readable difference instead of
    // an exception. It also means that an expected null could not be told from a missing member.
    EXPECT_EQ(menu.value(Json::json_pointer(key), Json()).dump(), value.dump()) << key;
  }
}

// These sequences are built from one another when the program starts. Constants of one file are
// initialised from top to bottom, so each must stay below the ones it uses.
const Keys kEdit = kToRotation + Keys{"confirm", "confirm"};         // actions → Edit
const Keys kAdd = kToRotation + Keys{"confirm", "down", "confirm"};  // actions → Add

// Selections are row numbers, not positions: in the rotation two downs go from game 0 over the add
// row 1 to Next at 15, and a third stays there. Conditions go round, so left from 0 gives 4. A
// choice is written when the map or its option is confirmed, so backing out earlier leaves
// base_revision at 1. Add shows its new game at index 1 while the pickers are open, and back takes
// it out again. Delete is a third choice that appears with a second game; with one game the
// actions end at 1.
INSTANTIATE_TEST_SUITE_P(
    Keys, Walks,
    testing::Values(
        Walk{"start", {}, "room", 0, {{"/draft/name", "Open Lobby"}, {"/rotation/0/map", 1}}},
        Walk{"room rows stop at Next",
             {"down", "down", "down", "down", "down", "down"},
             "room",
             4,
             {}},
        Walk{"room rows stop at the top", {"up", "up"}, "room", 0, {}},
        Walk{"conditions step round",
             {"down", "down", "left"},
             "room",
             2,
             {{"/draft/condition", 4}}},
        Walk{"conditions confirm steps on",
             {"down", "down", "confirm", "confirm"},
             "room",
             2,
             {{"/draft/condition", 2}}},
        Walk{"Next opens the rotation", kToRotation, "rotation", 0, {{"/scroll", 0}}},
        Walk{"rotation: the add row, then Next",
             kToRotation + Keys{"down", "down", "down"},
             "rotation",
             15,
             {}},
        Walk{"back from the rotation", kToRotation + Keys{"back"}, "room", 4, {}},
        Walk{"actions over an entry",
             kToRotation + Keys{"confirm"},
             "catalog/actions",
             0,
             {{"/choices", {0, 1}},
              {"/underlay", {{"page", "rotation"}, {"scroll", 0}, {"selected", 0}}}}},
        Walk{"actions stop at the last choice",
             kToRotation + Keys{"confirm", "down", "down"},
             "catalog/actions",
             1,
             {}},
        Walk{"Edit opens the rules picker on the entry's rule",
             kEdit,
             "catalog/rules",
             0,
             {{"/rotation_frame", {{"selected", 0}, {"scroll", 0}}}}},
        Walk{"the rules picker moves and records the move",
             kEdit + Keys{"down"},
             "catalog/rules",
             1,
             {{"/previous_selection", 0}, {"/selection_direction", 1}}},
        Walk{"the rules picker wraps round",
             kEdit + Keys{"down", "down"},
             "catalog/rules",
             0,
             {{"/previous_selection", 1}, {"/selection_direction", 1}}},
        Walk{"upwards it wraps too",
             kEdit + Keys{"up"},
             "catalog/rules",
             1,
             {{"/selection_direction", -1}}},
        Walk{"a rule opens its maps on the entry's map",
             kEdit + Keys{"confirm"},
             "catalog/maps-0",
             0,
             {{"/rotation_frame/selected", 0}}},
        Walk{"a map with options opens them",
             kEdit + Keys{"confirm", "confirm"},
             "catalog/options-0-1",
             0,
             {{"/map_option_editable", true}, {"/rotation_frame/selected", 0}}},
        Walk{"choosing drop pods completes the game",
             kEdit + Keys{"confirm", "confirm", "down", "confirm"},
             "catalog/preview-0-1",
             1,
             {{"/rotation/0/vossel", true}, {"/base_revision", 2}}},
        Walk{"the options open on the entry's option",
             kEdit + Keys{"confirm", "confirm", "down", "confirm", "back", "confirm", "confirm",
                          "confirm", "confirm"},
             "catalog/options-0-1",
             1,
             {}},
        Walk{"another option is no drop pods",
             kEdit + Keys{"confirm", "confirm", "down", "down", "confirm"},
             "catalog/preview-0-1",
             1,
             {{"/rotation/0/vossel", false}}},
        Walk{"back from the preview is the rotation, on the entry",
             kEdit + Keys{"confirm", "confirm", "confirm", "back"},
             "rotation",
             0,
             {}},
        Walk{"Apply in the rule settings returns to the rotation",
             kEdit + Keys{"confirm", "confirm", "confirm", "down", "confirm", "down", "down",
                          "confirm"},
             "rotation",
             0,
             {{"/base_revision", 2}}},
        Walk{"a map without options commits at once",
             kEdit + Keys{"confirm", "down", "confirm"},
             "catalog/preview-0-2",
             0,
             {{"/rotation/0/map", 2}, {"/rotation/0/rule", 0}}},
        Walk{"another rule's map",
             kEdit + Keys{"down", "confirm", "confirm"},
             "catalog/preview-1-2",
             0,
             {{"/rotation/0/rule", 1}, {"/rotation/0/map", 2}}},
        Walk{
            "backing out of a picker changes nothing",
            kEdit + Keys{"down", "confirm", "back", "back", "back"},
            "rotation",
            0,
            {{"/rotation", {{{"rule", 0}, {"map", 1}, {"vossel", false}}}}, {"/base_revision", 1}}},
        Walk{"Add shows the new game below its owner",
             kAdd,
             "catalog/rules",
             0,
             {{"/rotation_frame/selected", 1}, {"/rotation/1/map", 1}}},
        Walk{"backing out of Add removes it",
             kAdd + Keys{"back"},
             "catalog/actions",
             1,
             {{"/rotation", {{{"rule", 0}, {"map", 1}, {"vossel", false}}}}}},
        Walk{"Add commits a second game",
             kAdd + Keys{"down", "confirm", "confirm", "back"},
             "rotation",
             1,
             {{"/rotation/1", {{"rule", 1}, {"map", 2}, {"vossel", false}}},
              {"/rotation/0/map", 1}}},
        Walk{
            "with two games Delete is offered and removes one",
            kAdd + Keys{"down", "confirm", "confirm", "back", "confirm", "down", "down", "confirm"},
            "rotation",
            0,
            {{"/rotation", {{{"rule", 0}, {"map", 1}, {"vossel", false}}}}}},
        Walk{"the empty row adds a game at the end",
             kToRotation + Keys{"down", "confirm"},
             "catalog/rules",
             0,
             {{"/rotation_frame/selected", 1}}},
        Walk{"map layout from the maps picker",
             kEdit + Keys{"confirm", "details"},
             "catalog/layout-1-0",
             0,
             {{"/underlay", {{"page", "catalog/maps-0"}, {"scroll", 0}, {"selected", 0}}}}},
        Walk{"map layout levels are bounded",
             kEdit + Keys{"confirm", "details", "next-tab", "next-tab"},
             "catalog/layout-1-1",
             0,
             {}},
        Walk{"map layout closes back to the picker",
             kEdit + Keys{"confirm", "details", "back"},
             "catalog/maps-0",
             0,
             {}},
        Walk{"the preview leads to the rule settings",
             kEdit + Keys{"confirm", "down", "confirm", "confirm"},
             "catalog/settings-0",
             0,
             {}},
        Walk{"rule settings to the read-only common list and weapons",
             kEdit + Keys{"confirm", "down", "confirm", "confirm", "confirm"} + repeat("down", 20) +
                 Keys{"confirm"},
             "catalog/weapons-0",
             0,
             {{"/weapon_editable", false}}},
        Walk{"rotation Next opens the settings",
             kToRotation + Keys{"down", "down"},
             "rotation",
             15,
             {}},
        Walk{"settings rows",
             kToRotation + Keys{"down", "down", "confirm", "down", "down", "down"},
             "settings",
             2,
             {}},
        Walk{"common settings from settings",
             kToRotation + Keys{"down", "down", "confirm", "confirm"},
             "common",
             2,
             {}},
        Walk{"the Team Deathmatch form's rows, top to bottom",
             kToRotation + Keys{"down", "down", "confirm", "down", "confirm", "up"},
             "tdm",
             3,
             {}},
        Walk{"common settings from the Team Deathmatch form",
             kToRotation + Keys{"down", "down", "confirm", "down", "confirm", "up", "confirm"},
             "common",
             2,
             {}},
        Walk{"the Team Deathmatch form's last row",
             kToRotation + Keys{"down", "down", "confirm", "down", "confirm"} + repeat("down", 5),
             "tdm",
             4,
             {}}));

// TDM and common values step within their limits and stop at both ends.
struct Stepping {
  const char* name;
  Keys keys;
  // Usually a draft value, but a few cases point at "/scroll" or "/selected" to check how the list
  // itself moves.
  const char* pointer;
  Json value;
};

class Limits : public testing::TestWithParam<Stepping> {};

// The settings page opens on its first row, Common Settings; the Team Deathmatch form is one row
// below.
const Keys kToSettings = kToRotation + Keys{"down", "down", "confirm"};
// The form opens on row 0, but row 3, Common Settings, stands above it on the page. From top to
// bottom the rows are 3, 0, 1, 2 and 4.
const Keys kToTdm = kToSettings + Keys{"down", "confirm"};  // on Round Time
// The common list opens on row 2, with the player count one step above, which is why the player
// cases begin with "up".
const Keys kToCommon = kToSettings + Keys{"confirm"};       // on Briefing Time

TEST_P(Limits, StepWithinBounds) {
  Session session;
  const Json menu = session.keys(GetParam().keys);
  // A pointer that leads nowhere gives null, which none of the cases expects, so a renamed member
  // fails here.
  EXPECT_EQ(menu.value(Json::json_pointer(GetParam().pointer), Json()), GetParam().value);
}

// Long runs of a key overshoot on purpose: twenty rights would carry the round time far past 20 if
// it did not stop there. Some limits come from the content, such as 8 for the briefing time and 4
// for the players, so changing the fixture content changes these numbers. Players move by four,
// from 16 to 20 with one right. A row for which the content gives no limits keeps its value
// whichever way it is pushed. The weapon switch is the lowest bit of the mask's first byte, hence
// the value 1.
INSTANTIATE_TEST_SUITE_P(
    Values, Limits,
    testing::Values(
        Stepping{"round time up", kToTdm + Keys{"right"}, "/draft/tdm/minutes", 11},
        Stepping{"round time stops at its maximum", kToTdm + repeat("right", 20),
                 "/draft/tdm/minutes", 20},
        Stepping{"round time stops at its minimum", kToTdm + repeat("left", 20),
                 "/draft/tdm/minutes", 3},
        Stepping{"rounds step by two and stop", kToTdm + Keys{"down"} + repeat("right", 3),
                 "/draft/tdm/rounds", 5},
        Stepping{"tickets stop at the top", kToTdm + Keys{"down", "down"} + repeat("right", 9),
                 "/draft/tdm/tickets", 300},
        Stepping{"tickets stop at the bottom", kToTdm + Keys{"down", "down"} + repeat("left", 9),
                 "/draft/tdm/tickets", 100},
        Stepping{"briefing time stops at the content's maximum", kToCommon + repeat("right", 20),
                 "/draft/briefing_minutes", 8},
        Stepping{"players step by the content's four", kToCommon + Keys{"up", "right"},
                 "/draft/common/max_characters", 20},
        Stepping{"players stop at the content's minimum",
                 kToCommon + Keys{"up"} + repeat("left", 20), "/draft/common/max_characters", 4},
        Stepping{"a row the content gives no limits does not step",
                 kToCommon + repeat("down", 7) + Keys{"right", "left", "left"},
                 "/draft/common/team_kill_limit", 3},
        Stepping{"friendly fire toggles", kToCommon + Keys{"down", "right"},
                 "/draft/common/friendly_fire", true},
        Stepping{"idle kick stops at off", kToCommon + repeat("down", 8) + repeat("left", 3),
                 "/draft/common/idle_minutes", 0},
        Stepping{"the common list scrolls with the selection", kToCommon + repeat("down", 8),
                 "/scroll", 10},
        Stepping{"the weapon switch", kToCommon + repeat("down", 9) + Keys{"confirm"},
                 "/draft/common/weapon_mask/0", 1},
        Stepping{"TDM rows end at Apply", kToTdm + Keys{"down", "down", "down", "down"},
                 "/selected", 4},
        Stepping{"TDM rows begin at Common Settings", kToTdm + Keys{"up", "up"}, "/selected", 3}));

// One long edit in which each step works on the text the last one left, so a step put in or taken
// out shifts the positions and texts expected after it.
TEST(Editor, EditsTheNameWithKeysAndTyping) {
  Session session;
  Json menu = session.send("confirm");
  ASSERT_TRUE(menu.contains("editor"));
  EXPECT_EQ(menu["editor"]["text"], "Open Lobby");
  // The caret opens behind the last character: "Open Lobby" is 10 units long.
  EXPECT_EQ(menu["editor"]["start"], 10);
  EXPECT_EQ(menu["editor"]["keys"].size(), 45u);
  menu = session.send("insert",
                      {{"text", "!\n<b>"}});  // a line break becomes a blank; "<" is no name symbol
  EXPECT_EQ(menu["editor"]["text"], "Open Lobby! b");
  menu = session.send("insert", {{"text", "abcdefgh"}});  // 16 units at most
  // The text had 13 units, so only the first three of the eight typed letters fit. The rest are
  // cut off; the insert is not refused as a whole.
  EXPECT_EQ(menu["editor"]["text"], "Open Lobby! babc");
  menu = session.send("erase_back");
  EXPECT_EQ(menu["editor"]["text"], "Open Lobby! bab");
  // Kept before the next erase, which makes a newer text, so that the caret move below refers to a
  // text that is gone.
  const Json stale = menu["editor"]["revision"];
  session.send("erase_back");
  menu = session.send("caret", {{"start", 0}, {"end", 4}, {"edit_revision", stale}});
  EXPECT_EQ(menu["editor"]["start"], 14) << "a caret move on an older text is dropped";
  menu = session.send("caret",
                      {{"start", 4}, {"end", 0}, {"edit_revision", menu["editor"]["revision"]}});
  // The ends were sent in reverse, 4 and 0, and come back in order, so later steps can rely on
  // start not being behind end.
  EXPECT_EQ(menu["editor"]["start"], 0);
  EXPECT_EQ(menu["editor"]["end"], 4);
  // Inserting over a selection replaces it: "Open" goes, "Shut" takes its place, and the caret
  // ends up behind it at 4.
  menu = session.send("insert", {{"text", "Shut"}});
  EXPECT_EQ(menu["editor"]["text"], "Shut Lobby! ba");
  // Keys: up from the first key wraps to the wide row (Shift), Shift capitalises.
  menu = session.send("up");
  EXPECT_EQ(menu["editor"]["key"], 40);
  menu = session.send("confirm");
  EXPECT_EQ(menu["editor"]["keys"][10]["label"], "Q");
  // Activating a key by its index types its present label at the caret, so the capital Q lands at
  // position 4, behind "Shut".
  menu = session.send("key_activate", {{"index", 10}});
  EXPECT_EQ(menu["editor"]["text"], "ShutQ Lobby! ba");
  menu = session.send("finish");
  EXPECT_FALSE(menu.contains("editor"));
  EXPECT_EQ(menu["draft"]["name"], "ShutQ Lobby! ba");
  // Finishing writes the name to the draft as one change, so all the edits above raise the
  // revision from 1 to 2 just once.
  EXPECT_EQ(menu["base_revision"], 2);
}

TEST(Editor, BackDiscardsAndAnEmptyNameIsKept) {
  Session session;
  session.send("confirm");
  session.send("insert", {{"text", "xyz"}});
  Json menu = session.send("back");
  EXPECT_EQ(menu["draft"]["name"], "Open Lobby");
  session.send("confirm");
  // Selects all 10 units, so that the single erase_back below empties the field.
  session.send(
      "caret",
      {{"start", 0}, {"end", 10}, {"edit_revision", session.menu()["editor"]["revision"]}});
  session.send("erase_back");
  menu = session.send("finish");
  EXPECT_EQ(menu["draft"]["name"], "Open Lobby");
  // Neither the discarded edit nor the refused empty name counts as a change of the settings.
  EXPECT_EQ(menu["base_revision"], 1);
}

TEST(Editor, ThePasswordNeverLeavesTheHost) {
  Session session;
  session.keys({"down", "confirm"});
  Json menu = session.send("insert", {{"text", "s3cr-et"}});  // letters and digits only
  // The hyphen is dropped on entry, so the seven typed characters leave six, and the menu shows a
  // dot for each of them.
  EXPECT_EQ(menu["editor"]["text"], "\u25CF\u25CF\u25CF\u25CF\u25CF\u25CF");
  EXPECT_FALSE(menu["editor"]["keys"][37]["enabled"]) << "\",\" is no password character";
  EXPECT_FALSE(menu["editor"]["keys"][41]["enabled"]) << "nor is a blank";
  menu = session.send("finish");
  // The page learns the length of the password and not its text; the text itself is read from the
  // host's state below.
  EXPECT_EQ(menu["draft"]["password_length"], 6);
  EXPECT_EQ(session.state().password, "s3cret");
  // The search covers the whole response as text, so a leak through any member would show, not
  // just one through the editor.
  EXPECT_EQ(common::compact_json(session.response()).find("s3cret"), std::string::npos);
}

TEST(Editor, CommentsCountUtf16Units) {
  Session session;
  session.keys({"down", "down", "down", "confirm"});
  Json menu = session.send("insert", {{"text", "a\U0001F600b"}});
  // The letters take one unit each and the emoji two, a surrogate pair: 1 + 2 + 1 = 4.
  EXPECT_EQ(menu["editor"]["end"], 4);
  // Position 3 is between the emoji and "b". Removing a single unit from here would leave half a
  // pair behind.
  session.send("caret", {{"start", 3}, {"end", 3}, {"edit_revision", menu["editor"]["revision"]}});
  menu = session.send("erase_back");  // the pair goes as one character
  EXPECT_EQ(menu["editor"]["text"], "ab");
  EXPECT_EQ(menu["editor"]["start"], 1);
}

// Format and bidi characters (which could reorder or hide the comment on every screen that
// shows it) and the line separators never enter a field.
TEST(Editor, TheCommentRefusesFormatCharacters) {
  Session session;
  session.keys({"down", "down", "down", "confirm"});  // the comment's editor
  ASSERT_TRUE(session.state().editor.has_value());
  session.send("insert", {{"text", "a\u202Eb\u2066\u200Bc\u2028d\U000E0041e\U0001F600"}});
  // Read from the state, so the check is on what the field holds and not on how the menu shows it.
  EXPECT_EQ(host::to_utf8(session.state().editor->text), "abcde\U0001F600");
}

TEST(Room, TipsOnTheNameRow) {
  Session session;
  Json menu = session.send("details");
  ASSERT_TRUE(menu["details"].is_string());
  EXPECT_NE(menu["details"].get<std::string>().find("_"), std::string::npos);
  menu = session.send("down");
  EXPECT_EQ(menu["selected"], 0) << "the tips panel holds the menu";
  menu = session.send("back");
  EXPECT_FALSE(menu.contains("details"));
  // With the tips closed the same key moves the selection again, so the earlier down was swallowed
  // and not saved up.
  EXPECT_EQ(session.send("down")["selected"], 1);
}

// The notice the page shows while the draft is not what is applied: before any Apply it does
// not claim that something changed.
TEST(Notice, SaysNotAppliedYetUntilTheFirstApplyThenSettingsChanged) {
  Session session;
  EXPECT_EQ(session.menu()["notice"],
            "Not applied yet: choose Apply to use these settings on the server.");
  // Stands in for an Apply: the applied revision catches up with the settings, and the next line
  // then puts the settings one step ahead, as an edit would.
  session.state().applied_revision = session.state().settings_revision;
  ++session.state().settings_revision;
  EXPECT_EQ(session.menu()["notice"], "Settings changed: choose Apply to use them on the server.");
}

TEST(Weapons, LockFromTheCommonSettings) {
  Session session;
  // The first confirm sets the weapon switch, which is bit 0 of the mask; down and confirm then
  // open the weapon grid. The switch bit is part of the byte values expected below.
  Json menu = session.keys(kToCommon + repeat("down", 10) + Keys{"confirm", "down", "confirm"});
  ASSERT_EQ(menu["page"], "catalog/weapons-0");
  EXPECT_EQ(menu["weapon_editable"], true);
  menu = session.keys({"right", "right", "confirm"});  // row 2, weapon 1 → bit 1
  // The switch and weapon 1 together: 1 + 2 = 3.
  EXPECT_EQ(menu["draft"]["common"]["weapon_mask"][0], 3);
  menu = session.keys({"left", "confirm"});  // row 1: lock all, on both tabs
  EXPECT_EQ(menu["draft"]["common"]["weapon_mask"][0], 0xFF);
  // Byte 3 holds bits 24 to 31, and 0x41 has its bits 0 and 6 set, so 24 + 0 and 24 + 6 are
  // locked. Lock all thus sets the bits of the weapons listed and not whole bytes.
  EXPECT_EQ(menu["draft"]["common"]["weapon_mask"][3], 0x41) << "bits 24 and 30";
  menu = session.keys({"left", "confirm"});  // row 0: unlock all
  EXPECT_EQ(menu["draft"]["common"]["weapon_mask"][0], 1) << "the switch stays";
  menu = session.keys(repeat("down", 4));  // the grid is 5 wide, 20 rows show
  // Down moves by a whole line of the grid: four times 5, starting from row 0.
  EXPECT_EQ(menu["selected"], 20);
  // Rows 0 to 19 were in view, so row 20 needs the grid to move on by one line, which is 5 rows.
  EXPECT_EQ(menu["scroll"], 5);
  menu = session.send("details");
  // Rows 0 and 1 are the unlock and lock commands, so weapon numbers lag one behind the rows: row
  // 20 is w19.
  EXPECT_EQ(menu["page"], "catalog/weapon-info-w19-0");
  // The info page carries the place it was opened from, with scroll and selection.
  EXPECT_EQ(menu["underlay"],
            Json({{"page", "catalog/weapons-0"}, {"scroll", 5}, {"selected", 20}}));
  // Back has to close the info page first, so that next-tab acts on the weapon grid.
  menu = session.keys({"back", "next-tab"});
  EXPECT_EQ(menu["page"], "catalog/weapons-1");
  EXPECT_EQ(session.send("next-tab")["page"], "catalog/weapons-0") << "weapon tabs go round";
}

TEST(Derived, RevisionMovesExactlyWhenTheScreenChanges) {
  Session session;
  const Json first = session.menu();
  Json menu = session.send("up");  // nothing to move to
  // A key that moves nothing leaves the revision and the context as they were, though the event
  // was delivered and handled.
  EXPECT_EQ(menu["revision"], first["revision"]);
  EXPECT_EQ(menu["context"], first["context"]);
  menu = session.send("down");
  EXPECT_NE(menu["revision"], first["revision"]);
  EXPECT_EQ(menu["epoch"], first["epoch"]) << "the same screen";
  // The selection has a time of its own: it is set by this move while the time of the screen
  // stays.
  EXPECT_EQ(menu["selection_epoch"], session.now());
  const Json before = menu;
  // The selection is on row 1 here, so three downs are enough to reach Next on row 4.
  menu = session.keys({"down", "down", "down", "confirm"});
  EXPECT_NE(menu["epoch"], before["epoch"]) << "a new screen";
  EXPECT_EQ(menu["epoch"], session.now());
}

TEST(Events, AreAppliedOnceAndOnlyOnTheStateTheyWereRaisedOn) {
  Session session;
  host_test::Console b{"console-b", 0, nullptr};
  session.see(b);
  // Console A types ahead: two events raised on the same state both apply.
  const Json seen = session.a().context;
  session.send("down");
  session.a().context = seen;
  // Both downs count, from row 0 to row 2: an older context is accepted when the changes since
  // then came from the same console.
  EXPECT_EQ(session.send("down")["selected"], 2);
  // B still holds the first state: A moved on, so B's event is dropped.
  EXPECT_EQ(session.send(b, "down")["selected"], 2);
  // Once B has seen the new state its events apply.
  session.see(b);
  // The same console and the same kind of event as the one dropped above; what differs is the
  // context it has now seen, so the selection goes from 2 to 1.
  EXPECT_EQ(session.send(b, "up")["selected"], 1);
  // A repeated sequence is not applied twice.
  Json again = {{"action", "down"},
                {"instance", "console-b"},
                {"sequence", b.sequence},
                {"context", session.menu()["context"]}};
  // The context is the current one, so nothing but the used sequence number can be the reason for
  // dropping this event.
  EXPECT_EQ(session.deliver(b, again)["selected"], 1);
  // A context of another state never matches.
  Json foreign = {{"action", "down"},
                  {"instance", "console-b"},
                  {"sequence", 99},
                  {"context", {{"change", session.menu()["context"]["change"]}, {"id", "other"}}}};
  // Sequence 99 is new and the change count is right, so the differing id alone must keep this
  // event out.
  EXPECT_EQ(session.deliver(b, foreign)["selected"], 1);
}

TEST(Events, BadEventsAreRefusedWithAText) {
  // The context may be null, as here, or be left out altogether, as in the event with the longest
  // names; parsing asks for action, instance and sequence.
  const Json good = {{"action", "down"}, {"instance", "i"}, {"sequence", 1}, {"context", nullptr}};
  EXPECT_TRUE(host::parse_event(good).has_value());
  // The limit is inclusive: kMaxNameBytes bytes pass, and the cases below add one more to go over
  // it.
  const std::string longest(host::kMaxNameBytes, 'x');
  EXPECT_TRUE(host::parse_event({{"action", longest}, {"instance", longest}, {"sequence", 1}}))
      << "names of the longest length";
  // Each case has a single fault, so its text can have only one cause. A name that is too long
  // reads the same as one that is absent, and a sequence of -1 or 1.5 the same as none. The
  // optional fields share one text for a value of the wrong type.
  const std::vector<std::pair<Json, std::string>> cases = {
      {Json::array(), "Session event is not an object"},
      {{{"instance", "i"}, {"sequence", 1}}, "Session event has no action"},
      {{{"action", 5}, {"instance", "i"}, {"sequence", 1}}, "Session event has no action"},
      {{{"action", "down"}, {"sequence", 1}}, "Session event has no instance"},
      {{{"action", longest + "x"}, {"instance", "i"}, {"sequence", 1}},
       "Session event has no action"},
      {{{"action", "down"}, {"instance", longest + "x"}, {"sequence", 1}},
       "Session event has no instance"},
      {{{"action", "down"}, {"instance", "i"}}, "Session event has no sequence"},
      {{{"action", "down"}, {"instance", "i"}, {"sequence", -1}}, "Session event has no sequence"},
      {{{"action", "down"}, {"instance", "i"}, {"sequence", 1.5}}, "Session event has no sequence"},
      {{{"action", "select"}, {"instance", "i"}, {"sequence", 1}, {"index", "3"}},
       "Session event field has the wrong type"},
      {{{"action", "insert"}, {"instance", "i"}, {"sequence", 1}, {"text", 3}},
       "Session event field has the wrong type"},
      {{{"action", "down"}, {"instance", "i"}, {"sequence", 1}, {"repeat", "no"}},
       "Session event field has the wrong type"},
  };
  for (const auto& [event, text] : cases) {
    const auto parsed = host::parse_event(event);
    ASSERT_FALSE(parsed.has_value()) << event;
    EXPECT_EQ(parsed.error(), text) << event;
  }
}

// The pooled content file resolved: references replaced by their pool entries; a reference
// beyond the pool leaves a member out but keeps a row's place, since rows are addressed by
// index (the page's reader does the same).
TEST(ContentFile, ResolvesPoolReferences) {
  const Json pool = {"shared text", {{"label", "Next"}}, "maps"};
  // The pool has three entries, so "@9" is beyond it: as a member it disappears, while in a list
  // it becomes null and the row after it keeps index 2. A reference is "@" followed by digits and
  // nothing else, so the five strings of the last case stay plain text. References inside an
  // inline row are resolved too.
  const std::vector<std::pair<Json, Json>> cases = {
      {{{"label", "@0"}}, {{"label", "shared text"}}},
      {{{"rows", {"@1", "@1"}}}, {{"rows", {{{"label", "Next"}}, {{"label", "Next"}}}}}},
      {{{"layout", "@2"}, {"rule", "@9"}}, {{"layout", "maps"}}},
      {{{"rows", {"@1", "@9", {{"label", "@0"}}}}},
       {{"rows", {{{"label", "Next"}}, nullptr, {{"label", "shared text"}}}}}},
      {{{"texts", {"@", "@x1", "a@1", "@1 ", "@-1"}}},
       {{"texts", {"@", "@x1", "a@1", "@1 ", "@-1"}}}},
  };
  for (const auto& [screen, resolved] : cases) {
    const Json file = {{"version", "v"}, {"pool", pool}, {"tree", {{"screens", {{"s", screen}}}}}};
    const auto content = host::Content::parse(file.dump());
    ASSERT_TRUE(content.has_value()) << screen;
    // The lookup gives null for an unknown screen, so this has to hold before the next line
    // follows the pointer.
    ASSERT_NE(content->screen("s"), nullptr) << screen;
    EXPECT_EQ(*content->screen("s"), resolved) << screen;
  }
}

// The content gives each weapon row its bit; the host takes only one that a weapon can have.
TEST(Weapons, ARowsRestrictionBitIsTakenOnlyWithinTheWeaponsBits) {
  // Twice 96 weapons gives 192 bits, numbered 0 to 191, so the cases below test 191 as the last
  // one accepted and 192 as the first refused.
  static_assert(host::facts::kRestrictionBits == 192, "w0-w95 and i0-i95 (content/forms.json)");
  // Bit 0 is refused because it is the weapon switch, not a weapon. 1LL << 40 shows that the range
  // is checked on the full number: cut down to 32 bits it would be 0. Fractions, texts and rows
  // without the member give -1 as well.
  const std::vector<std::pair<Json, int>> cases = {
      {{{"restrictionBit", 3}}, 3},          {{{"restrictionBit", 118}}, 118},
      {{{"restrictionBit", 191}}, 191},      {{{"restrictionBit", 192}}, -1},
      {{{"restrictionBit", 0}}, -1},         {{{"restrictionBit", -1}}, -1},
      {{{"restrictionBit", 1LL << 40}}, -1}, {{{"restrictionBit", 3.5}}, -1},
      {{{"restrictionBit", "3"}}, -1},       {{{"details", "weapon-info-w3-0"}}, -1},
  };
  for (const auto& [row, bit] : cases) EXPECT_EQ(host::pages::restriction_bit(row), bit) << row;
}

// A row left empty by a bad reference is nothing to select or step, not a fault.
TEST(ContentFile, AnEmptyRowIsSkippedByTheRowReaders) {
  // This is the null that resolving leaves in place of a row whose reference was beyond the pool.
  const Json row = nullptr;
  EXPECT_TRUE(host::member_of(row, "limits").is_null());
  EXPECT_EQ(host::text_of(row, "link"), "");
  EXPECT_EQ(host::pages::restriction_bit(row), -1);
}

TEST(Events, UnknownActionsDoNothing) {
  Session session;
  const Json before = session.menu();
  const Json after = session.send("guide-button");
  // The event is accepted and answered with a menu, but the screen keeps its revision, so a page
  // can send actions this host does not know.
  EXPECT_EQ(after["revision"], before["revision"]);
}

}  // namespace

// Every state the engine reaches is one its store accepts and reads back unchanged: seeded walks
// through every kind of screen, the stored form read back after every event.
TEST(Stored, EveryReachedStateReadsBackAsItWas) {
  std::set<std::string> pages;
  bool adding = false, editing = false;
  // The seeds are fixed, so a failure comes back under the seed and event number it reports. Forty
  // walks of 400 events give 16,000 states to check.
  for (unsigned seed = 1; seed <= 40; ++seed) {
    Session session;
    host_test::SeededWalk walk(seed);
    for (int i = 0; i < 400; ++i) {
      Json fields = walk.next();
      // Copied out as a string before the erase below removes the member; the session takes the
      // action apart from the event's other fields.
      const std::string action = fields["action"];
      fields.erase("action");
      session.send(session.a(), action, fields);
      host::State& state = session.state();
      // Cuts the page name at its first hyphen, so "catalog/maps-0" counts as "catalog/maps". A
      // name without one, such as "room", is kept whole, because substr takes the npos that find
      // returns as "to the end".
      pages.insert(state.frames.back().page.substr(0, state.frames.back().page.find('-')));
      // The flags stay set once a walk has been there, since a pending game or an open editor is
      // soon gone again.
      adding = adding || (state.pending && state.pending->adding);
      editing = editing || state.editor.has_value();
      // Checked before the round trip, so that a state broken by the engine is told apart from one
      // that the reader or the writer got wrong.
      ASSERT_TRUE(host::consistent(state)) << "seed " << seed << ", event " << i;
      const auto read = host::state_from_json(host::to_json(state));
      ASSERT_TRUE(read.has_value())
          << "seed " << seed << ", event " << i << ": refused " << host::to_json(state).dump();
      // The comparison is between states, not texts, so a field that the writer leaves out shows
      // up here even though the stored form reads back without an error.
      ASSERT_EQ(*read, state) << "seed " << seed << ", event " << i;
    }
  }
  // From here on the walks themselves are tested: had they stayed on a few screens, the checks
  // above would have passed without meaning much.
  EXPECT_TRUE(adding) << "no walk added a game";
  EXPECT_TRUE(editing) << "no walk opened the editor";
  for (const char* page : {"room", "rotation", "settings", "tdm", "common", "catalog/rules",
                           "catalog/maps", "catalog/actions", "catalog/preview"}) {
    EXPECT_TRUE(pages.contains(page)) << page << " never reached";
  }
}
