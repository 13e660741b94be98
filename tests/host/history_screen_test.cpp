// The history screens as tables of key sequences over a kept history: the list newest first,
// one entry's settings beside what they were before, the confirmation, and a console's restore
// carried out on the history file as the tool carries it out.
#include <gtest/gtest.h>

#include "host/engine/engine.hpp"
#include "host/engine/restore.hpp"
#include "host/engine/settings_text.hpp"
#include "host/storage/history.hpp"
#include "host/storage/restore_entry.hpp"
#include "tests/host/session_harness.hpp"
#include "tools/local_sshd/process.hpp"

namespace {

using host::Json;
using host_test::Session;
using host_test::test_name;
using Keys = std::vector<std::string>;

// The tables below contain literal results such as "minutes 11 → 12" and a newest time of 12:02,
// which hold while this constant is 8. If the page shows a different number of rows, those
// literals have to change with it.
constexpr int kVisible = host::facts::kHistoryVisible;
// Four entries more than fit on the page, so the list has something to scroll: with 8 visible rows
// there are 12 entries and the furthest scroll is 12 - 8 = 4.
constexpr int kEntries = kVisible + 4;

// Takes the first list by value and appends to that copy, so shared prefixes such as kToHistory
// can be extended in many walks without being altered.
Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// The count must not be negative: the cast to size_t would turn it into an enormous length. The
// callers pass sums and differences that stay positive with kEntries at 12.
Keys repeat(const std::string& key, int times) {
  return Keys(static_cast<std::size_t>(times), key);
}

// The settings of a fresh session with the Round Time and the game name as given.
Json settings(const Session& session, long long minutes, const std::string& name) {
  // The cast is there because state() is called through a const reference. The document starts
  // from the session's own settings, so entries built from it differ in nothing but the two
  // members set below.
  Json document = host::settings_document(const_cast<Session&>(session).state());
  document["tdm"]["minutes"] = minutes;
  document["name"] = name;
  return document;
}

// The fixture content names the settings by their keys (it has no form labels).
// Entries 1…kEntries: entry n set the Round Time to n minutes; entry 3 also renamed the game and
// failed; entry 5 is a draft kept before restoring entry 2.
host::HistoryEntries kept_history(const Session& session) {
  // Oldest first: entry n sits at index n - 1, while the screen lists newest first, so entry n is
  // on row kEntries - n. With 12 entries, entry 3 is at index 2 here and on row 9 there.
  host::HistoryEntries entries;
  for (int n = 1; n <= kEntries; ++n) {
    host::HistoryEntry entry;
    entry.number = n;
    // The minute keeps just the last digit of n to stay two digits wide, so entries 10, 11 and 12
    // get 12:00, 12:01 and 12:02, earlier than entry 9. The order expected on screen therefore
    // can't come from sorting by time.
    entry.time = "2027-01-03T12:0" + std::to_string(n % 10) + ":00Z";
    entry.user = "yrn";
    // Odd entries name an instance and even ones leave it empty, so both forms of the console
    // member are covered: entry 3 shows a shortened id, entry 2 shows null.
    entry.instance = n % 2 ? "a1b2c3d4-aaaa-4000-8000-000000000001" : "";
    entry.result = host::history_result::kApplied;
    // The name changes once, between entries 2 and 3. Entry 3 therefore differs from its
    // predecessor in two settings, and later entries in the minutes alone.
    entry.settings = settings(session, n, n >= 3 ? "Night Ops" : "Open Lobby");
    if (n == 3) {
      entry.result = host::history_result::kFailed;
      entry.error = "Apply hook failed: server refused the rotation";
    }
    // Entry 5 still carries its own settings of 5 minutes. The number 2 records which restore
    // caused the draft to be kept, not where these settings came from.
    if (n == 5) {
      entry.result = host::history_result::kKept;
      entry.restored_from = 2;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Defined ahead of kToNewest, which is built from it: within one source file such objects are
// initialised in the order they are written.
const Keys kToHistory = {"history"};
// The list opens with row 0 selected, so one confirm opens the newest entry.
const Keys kToNewest = kToHistory + Keys{"confirm"};

// One case: keys pressed in a fresh session, then the page, selection and scroll they must lead
// to. The keys of expect are JSON pointers into the menu, and an empty expect checks nothing
// further.
struct Walk {
  const char* name;
  Keys keys;
  const char* page;
  int selected;
  int scroll;
  Json expect;  // members of the menu that must equal these
};

class HistoryWalks : public testing::TestWithParam<Walk> {};

TEST_P(HistoryWalks, LeadToThePageSelectionAndRows) {
  const Walk& walk = GetParam();
  Session session;
  // The history is put in place before any key is pressed, since the room and the list are
  // presented from it.
  session.history() = kept_history(session);
  const Json menu = session.keys(walk.keys);
  EXPECT_EQ(menu["page"], walk.page);
  EXPECT_EQ(menu["selected"], walk.selected);
  EXPECT_EQ(menu["scroll"], walk.scroll);
  for (const auto& [key, value] : walk.expect.items()) {
    // A pointer that leads nowhere yields null, so an expected nullptr passes both when the member
    // is null and when it is absent. Comparing dumps gives readable text on failure.
    EXPECT_EQ(menu.value(Json::json_pointer(key), Json()).dump(), value.dump()) << key;
  }
}

// The first eight characters of the instance id that the odd entries carry; the list shows this
// short form, not the whole id.
const std::string kConsole = "a1b2c3d4";

// Rows count from the newest, so row kEntries - 3 is entry 3 and row kEntries - 5 is entry 5.
// Scrolling moves just far enough: 8 downs select row 8, one below the rows 0 to 7 on show, so
// scroll becomes 1. Pressing down 15 times stops at row 11 with scroll 4. Googletest uses the
// converted names as test names, so they must remain distinct after test_name.
INSTANTIATE_TEST_SUITE_P(
    Keys, HistoryWalks,
    testing::Values(
        Walk{"the room offers the history", {}, "room", 0, 0, {{"/history_page", "history"}}},
        Walk{"the history action on the room opens it newest first",
             kToHistory,
             "history",
             0,
             0,
             {{"/history/entries/0/number", kEntries},
              {"/history/entries/0/changes", Json({"minutes 11 → 12"})},
              {"/history/entries/" + std::to_string(kEntries - 1) + "/number", 1},
              {"/history/entries/" + std::to_string(kEntries - 1) + "/first", true},
              {"/history/entries/" + std::to_string(kEntries - 1) + "/changes", Json::array()},
              {"/history_page", nullptr}}},
        Walk{"next-tab on the room does not: an older page's R1 stays where it was",
             {"next-tab"},
             "room",
             0,
             0,
             {}},
        Walk{"who, result and the hook's failure",
             kToHistory,
             "history",
             0,
             0,
             {{"/history/entries/" + std::to_string(kEntries - 3) + "/result", "failed"},
              {"/history/entries/" + std::to_string(kEntries - 3) + "/error",
               "Apply hook failed: server refused the rotation"},
              {"/history/entries/" + std::to_string(kEntries - 3) + "/console", kConsole},
              {"/history/entries/" + std::to_string(kEntries - 3) + "/user", "yrn"},
              {"/history/entries/" + std::to_string(kEntries - 2) + "/console", nullptr},
              {"/history/entries/" + std::to_string(kEntries - 5) + "/result", "kept"},
              {"/history/entries/" + std::to_string(kEntries - 5) + "/restored_from", 2},
              {"/history/entries/0/time", "2027-01-03T12:02:00Z"}}},
        Walk{"down scrolls to keep the selection shown",
             kToHistory + repeat("down", kVisible),
             "history",
             kVisible,
             1,
             {}},
        Walk{"the list stops at its oldest entry",
             kToHistory + repeat("down", kEntries + 3),
             "history",
             kEntries - 1,
             kEntries - kVisible,
             {}},
        Walk{"up from the newest stays", kToHistory + Keys{"up"}, "history", 0, 0, {}},
        Walk{"back returns to the room", kToHistory + Keys{"down", "back"}, "room", 0, 0, {}},
        Walk{"confirm opens the entry's settings",
             kToNewest,
             "history-entry",
             0,
             0,
             {{"/history_entry/number", kEntries},
              {"/history_entry/changes", Json({"minutes 11 → 12"})},
              {"/history", nullptr}}},
        Walk{"an older entry, beside what it changed",
             kToHistory + repeat("down", kEntries - 3) + Keys{"confirm"},
             "history-entry",
             0,
             0,
             {{"/history_entry/number", 3},
              {"/history_entry/result", "failed"},
              {"/history_entry/changes",
               Json({"name \"Open Lobby\" → \"Night Ops\"", "minutes 2 → 3"})}}},
        Walk{"back returns to the list where it was",
             kToHistory + Keys{"down", "down", "confirm", "back"},
             "history",
             2,
             0,
             {}},
        Walk{"confirm on the settings asks first",
             kToNewest + Keys{"confirm"},
             "history-restore",
             0,
             0,
             {{"/history_entry/number", kEntries}, {"/underlay/page", "history-entry"}}},
        Walk{"the confirmation stands over the settings as scrolled",
             kToNewest + Keys{"down", "down", "confirm"},
             "history-restore",
             0,
             0,
             {{"/underlay/scroll", 2}}},
        Walk{"cancel returns to the settings",
             kToNewest + Keys{"confirm", "down", "confirm"},
             "history-entry",
             0,
             0,
             {}},
        Walk{"back from the confirmation too",
             kToNewest + Keys{"confirm", "back"},
             "history-entry",
             0,
             0,
             {}}),
    [](const testing::TestParamInfo<Walk>& info) { return test_name(info.param.name); });

TEST(HistoryScreen, EachLineSaysWhatTheEntryChangedFromTheOneBefore) {
  Session session;
  session.history() = kept_history(session);
  // Nine downs from row 0 reach row 9, which is entry 3, the one with two changes.
  const Json menu = session.keys(kToHistory + repeat("down", kEntries - 3) + Keys{"confirm"});
  const Json& lines = menu["history_entry"]["lines"];
  ASSERT_TRUE(lines.is_array());
  const host::SettingsText text(host_test::fixture_content());
  // Index 2 is entry 3. Its description is the reference for the screen: same settings, same
  // order, with the earlier value added where it differs.
  const auto described = text.describe(session.history()[2].settings);
  ASSERT_EQ(lines.size(), described.size()) << "one line per setting, none removed";
  int changed = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i]["label"], described[i].label);
    EXPECT_EQ(lines[i]["value"], described[i].value);
    // A changed line must carry a different earlier value and an unchanged one must carry null, so
    // a client can rely on either member to mark the change.
    if (lines[i]["changed"] == true) {
      ++changed;
      EXPECT_NE(lines[i]["before"], lines[i]["value"]) << lines[i];
    } else {
      EXPECT_EQ(lines[i]["before"], nullptr) << lines[i];
    }
    if (described[i].key == "tdm.minutes") {
      EXPECT_EQ(lines[i]["changed"], true);
      // Entry 2 had 2 minutes. Comparing just the first character leaves the wording after the
      // number free.
      EXPECT_EQ(lines[i]["before"].get<std::string>().substr(0, 1), "2") << lines[i];
    }
  }
  EXPECT_EQ(changed, 2) << "the name and the Round Time";
  for (const Json& line : lines) {
    EXPECT_EQ(line["value"].dump().find("sesame"), std::string::npos);
  }

  // The oldest entry kept has nothing to compare with; a game the entry before had and this one
  // has not is listed as removed.
  Session other;
  other.history() = kept_history(other);
  host::HistoryEntries& kept = other.history();
  // Entry 2 gets its first game a second time. Entry 3 still has that game, but once fewer, so the
  // comparison has to notice a lost repeat and not merely whether the game is present.
  kept[1].settings["rotation"].push_back(kept[1].settings["rotation"][0]);
  Json menu2 = other.keys(kToHistory + repeat("down", kEntries - 3) + Keys{"confirm"});
  // Removed games come after the lines of the entry's own settings, which is why the last line is
  // examined. It has an earlier value and no present one.
  const Json& removed = menu2["history_entry"]["lines"].back();
  EXPECT_EQ(removed["value"], nullptr) << removed;
  EXPECT_EQ(removed["changed"], true);
  EXPECT_TRUE(removed["before"].is_string());
  // Back returns to row 9, where the list was left; two downs reach row 11, the oldest entry. With
  // no predecessor, none of its lines may count as changed.
  menu2 = other.keys({"back", "down", "down", "confirm"});
  ASSERT_EQ(menu2["history_entry"]["number"], 1);
  for (const Json& line : menu2["history_entry"]["lines"]) EXPECT_EQ(line["changed"], false);
}

TEST(HistoryScreen, TheSettingsScrollWithinTheirLines) {
  Session session;
  session.history() = kept_history(session);
  // On this page down scrolls the lines and does not move a selection. 200 presses are meant to
  // run past the end, so the result shows the limit.
  Json menu = session.keys(kToNewest + repeat("down", 200));
  const auto lines = static_cast<int>(menu["history_entry"]["lines"].size());
  // Guards the expectations below: with fewer lines than a page holds, the difference used as the
  // furthest scroll would be negative.
  ASSERT_GT(lines, host::facts::kHistoryLines) << "the fixture's settings fill more than a page";
  EXPECT_EQ(menu["scroll"], lines - host::facts::kHistoryLines);
  menu = session.send("scroll", {{"index", 1}});
  EXPECT_EQ(menu["scroll"], 1);
  menu = session.send("scroll", {{"index", 999}});
  EXPECT_EQ(menu["scroll"], lines - host::facts::kHistoryLines);
}

// The mouse and the wheel: a row named by index is selected or opened, the wheel scrolls the
// list within its bounds.
TEST(HistoryScreen, PointerAndWheelMoveTheList) {
  Session session;
  session.history() = kept_history(session);
  session.keys(kToHistory);
  Json menu = session.send("select", {{"index", 3}});
  EXPECT_EQ(menu["selected"], 3);
  // The request for 99 is cut to 12 - 8 = 4. Row 3 is then above the visible rows, yet it stays
  // selected: the wheel moves the view and leaves the selection alone, unlike the down key.
  menu = session.send("scroll", {{"index", 99}});
  EXPECT_EQ(menu["scroll"], kEntries - kVisible);
  // Rows run from 0 to kEntries - 1, so this index is one past the end. It is ignored, not cut to
  // the last row as a scroll would be.
  menu = session.send("select", {{"index", kEntries}});  // no such row
  EXPECT_EQ(menu["selected"], 3);
  // Activating a row opens it without selecting it first. The last row is entry 1.
  menu = session.send("activate", {{"index", kEntries - 1}});
  EXPECT_EQ(menu["page"], "history-entry");
  EXPECT_EQ(menu["history_entry"]["number"], 1);
  // On the settings page, activating index 0 does what confirm does: it asks before restoring.
  menu = session.send("activate", {{"index", 0}});
  EXPECT_EQ(menu["page"], "history-restore");
  menu = session.send("activate", {{"index", 1}});  // Cancel
  EXPECT_EQ(menu["page"], "history-entry");
}

TEST(HistoryScreen, AnEmptyHistoryAndAnEntryNoLongerKept) {
  Session session;
  // With no entries there is no row to move to or open, so both keys must leave the page and the
  // selection as they are.
  Json menu = session.keys(kToHistory + Keys{"down", "confirm"});
  EXPECT_EQ(menu["page"], "history");
  EXPECT_EQ(menu["history"]["entries"], Json::array());
  EXPECT_EQ(menu["selected"], 0);

  // The list is still open while its history is filled, so the next keys act on the new entries:
  // down selects row 1, which is entry 11.
  session.history() = kept_history(session);
  menu = session.keys({"down", "confirm"});
  ASSERT_EQ(menu["history_entry"]["number"], kEntries - 1);
  // The newest entries are at the back, so this drops 12 and then 11, the one on screen. Row 1 now
  // belongs to entry 9, and the null expected below shows that the page follows the entry's
  // number, not its row.
  session.history().pop_back();
  session.history().pop_back();  // a history kept shorter dropped it
  // With its entry gone the page must offer no restore: confirm opens no confirmation, and back is
  // still the way out.
  menu = session.keys({"confirm", "down"});
  EXPECT_EQ(menu["page"], "history-entry");
  EXPECT_EQ(menu["history_entry"], nullptr);
  menu = session.keys({"back"});
  EXPECT_EQ(menu["page"], "history");
  EXPECT_EQ(menu["selected"], 1) << "within the shorter list";
}

// Confirming the restore asks the shell for it; the shell (restore_entry, as the tool calls it)
// makes the entry the draft and keeps the draft it replaced, so that restoring that undoes it.
TEST(HistoryScreen, ARestoreMakesTheEntryTheDraftAndKeepsTheDraftItReplaced) {
  test_support::TempDir dir("gui-session-history-screen");
  host::History history(dir.path(), 100);
  Session session;
  for (host::HistoryEntry entry : kept_history(session)) {
    // The number is cleared before adding. The steps below count on the store numbering entries
    // from 1 in the order they are added, so that entry 2 is still the one with 2 minutes.
    entry.number = 0;
    ASSERT_TRUE(history.add(entry));
  }
  session.history() = *history.read();
  // Taken before the restore, as the measure of what the kept entry must contain.
  const Json draft_before = host::settings_document(session.state());
  // Ten downs reach row 10, entry 2. The first confirm opens its settings and the second opens the
  // confirmation, which has not yet asked for anything.
  session.keys(kToHistory + repeat("down", kEntries - 2) + Keys{"confirm", "confirm"});
  EXPECT_EQ(session.effects().restore, 0) << "not before the confirmation";
  session.keys({"confirm"});
  // The engine merely names the wanted entry in its effects; the session's draft is unchanged
  // until restore_entry is called.
  ASSERT_EQ(session.effects().restore, 2);

  const host::SettingsText text(host_test::fixture_content());
  const host::State requested = session.state();
  auto restored = host::restore_entry(requested, history, 2, host_test::fixture_content(), text,
                                      {.user = "yrn", .instance = "console-a", .by = "console-a"},
                                      session.now());
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_TRUE(restored->changed);
  // Index 1 is entry 2 in the history as read from the file, oldest first.
  EXPECT_TRUE(host::holds_settings(restored->state, session.history()[1].settings));
  // A fresh draft has 10 minutes and the same name as entry 2, so the minutes are the one
  // difference.
  EXPECT_EQ(restored->changes, Json({"minutes 10 → 2"}).get<std::vector<std::string>>());
  EXPECT_NE(restored->state.settings_revision, session.state().settings_revision)
      << "every console shows the settings as not applied";
  // The replaced draft was held by no entry, so it is added after the 12 existing ones and gets
  // number 13.
  ASSERT_EQ(restored->kept, kEntries + 1);
  const auto entries = *history.read();
  const host::HistoryEntry& kept = entries.back();
  EXPECT_EQ(kept.result, host::history_result::kKept);
  EXPECT_EQ(kept.restored_from, 2);
  EXPECT_EQ(kept.instance, "console-a");
  Json kept_settings = kept.settings;
  // The session still has the old draft, because restore_entry returns the new state without
  // altering the one it was given.
  EXPECT_TRUE(host::holds_settings(session.state(), kept_settings));
  // The revision is removed from both documents, so that the comparison rests on the settings
  // alone. A copy is edited because the entry itself is compared again after the undo.
  kept_settings.erase("revision");
  Json before = draft_before;
  before.erase("revision");
  EXPECT_EQ(kept_settings, before);

  // Restoring the kept entry undoes it, and keeps nothing new: entry 2 holds that draft.
  auto undone = host::restore_entry(
      restored->state, history, restored->kept, host_test::fixture_content(), text,
      {.user = "yrn", .instance = "console-a", .by = "console-a"}, session.now());
  ASSERT_TRUE(undone) << undone.error();
  // The draft being replaced now equals entry 2, so that number is reported and the file still has
  // 13 entries. Going back and forth between two drafts does not fill the history.
  EXPECT_EQ(undone->kept, 2);
  EXPECT_EQ(history.read()->size(), entries.size());
  EXPECT_TRUE(host::holds_settings(undone->state, kept.settings));

  // An entry that is gone is refused with the reason, and nothing changes.
  auto gone = host::restore_entry(undone->state, history, 999, host_test::fixture_content(), text,
                                  {.user = "yrn", .instance = "", .by = "x"}, session.now());
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "No entry 999: it is no longer kept");
}

// The plan of a restore, over the history as read and without writing anything: what the draft
// becomes, and whether the draft it replaces is held by an entry already or is to be kept.
struct PlanCase {
  const char* name;
  long long first;  // an entry restored before, 0 for none: the draft the plan replaces
  long long number;
  const char* error;  // the refusal, or null
  bool changed;
  // It is 0 when the draft is to be kept as a new entry, when the plan is refused, and also when
  // nothing changes, even if an entry does hold the draft.
  long long kept;  // the entry that holds the replaced draft already
  bool keeps;      // the replaced draft is to be kept as a new entry
};

class RestorePlans : public testing::TestWithParam<PlanCase> {};

TEST_P(RestorePlans, SayWhatTheDraftBecomesAndWhatIsKept) {
  const PlanCase& c = GetParam();
  Session session;
  const host::HistoryEntries entries = kept_history(session);
  const host::SettingsText text(host_test::fixture_content());
  const host::Restorer who{.user = "yrn", .instance = "console-a", .by = "console-a"};
  // Both plans of a case run over the same entries. Planning the first restore adds nothing to
  // them, so the second sees the history as it was.
  auto plan = [&](const host::State& current, long long number) {
    return host::plan_restore(current, entries, number, host_test::fixture_content(), text, who,
                              session.now());
  };
  host::State current = session.state();
  // The result is used without a check, so first must name an entry that exists. The state it
  // yields stands for a draft that came from the history.
  if (c.first > 0) current = plan(current, c.first)->state;

  const auto planned = plan(current, c.number);
  if (c.error) {
    ASSERT_FALSE(planned);
    EXPECT_EQ(planned.error(), c.error);
    // A refusal carries no plan, so the checks below must not be reached. This also keeps a number
    // such as 999 from being used as an index.
    return;
  }
  ASSERT_TRUE(planned) << planned.error();
  EXPECT_EQ(planned->changed, c.changed);
  EXPECT_EQ(planned->kept, c.kept);
  ASSERT_EQ(planned->keep.has_value(), c.keeps);
  // Works because kept_history numbers its entries from 1 without gaps.
  const host::HistoryEntry& restored = entries[static_cast<std::size_t>(c.number - 1)];
  EXPECT_TRUE(host::holds_settings(planned->state, restored.settings));
  if (!c.changed) {
    EXPECT_EQ(planned->state, current) << "nothing to change";
  }
  if (c.keeps) {
    EXPECT_EQ(planned->keep->result, host::history_result::kKept);
    EXPECT_EQ(planned->keep->restored_from, c.number);
    EXPECT_EQ(planned->keep->user, "yrn");
    EXPECT_EQ(planned->keep->instance, "console-a");
    EXPECT_EQ(planned->keep->time, host::utc_time(session.now()));
    // What is to be kept is the draft before the restore, not the planned one, as otherwise the
    // restore could not be undone.
    EXPECT_TRUE(host::holds_settings(current, planned->keep->settings));
  }
}

// The fresh draft has 10 minutes and the name "Open Lobby". Entry 10 has the same minutes but is
// called "Night Ops", so no entry holds the draft and it must be kept. After restoring entry 2 the
// draft equals that entry: going on to entry 4 reports 2 and keeps nothing new, and asking for 2
// again changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestorePlans,
    testing::Values(PlanCase{"a draft no entry holds is to be kept", 0, 2, nullptr, true, 0, true},
                    PlanCase{"a draft entry 2 holds is named by it", 2, 4, nullptr, true, 2, false},
                    PlanCase{"the draft holding the entry already changes nothing", 2, 2, nullptr,
                             false, 0, false},
                    PlanCase{"an entry that is gone is refused", 0, 999,
                             "No entry 999: it is no longer kept", false, 0, false}),
    [](const testing::TestParamInfo<PlanCase>& info) { return test_name(info.param.name); });

}  // namespace
