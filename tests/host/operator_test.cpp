// The operators' side of gui-session, built with the real content: every Apply of every console
// kept in the history, the commands history, show, restore and status in text and JSON, a
// restore that consoles see on their next poll and that survives being killed, and what the
// commands answer to bad numbers and unreadable states.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/json.hpp"
#include "host/engine/content.hpp"
#include "host/engine/engine.hpp"
#include "host/engine/settings_text.hpp"
#include "host/storage/store.hpp"
#include "tests/host/content_harness.hpp"
#include "tests/host/tool_harness.hpp"
#include "tools/local_sshd/process.hpp"
#include "tools/local_sshd/ssh_server.hpp"

namespace {

namespace fs = std::filesystem;
using common::Json;
using host_test::Console;
using host_test::Tool;

// The change-summary test calls the settings text code in this process and so needs the content
// object itself; the other tests reach the content through the gui-session program.
const host::Content& real_content() { return host_test::content_from(HOST_REAL_CONTENT); }

// A host: a state directory, a settings file and a hook that fails while the file "fail"
// exists (printing two lines) and records every run.
class Host {
 public:
  Host() : dir_("gui-session-operator") {
    // The run is recorded before the "fail" file is looked for, so failed runs count too. With the
    // file there, one line goes to stdout, one to stderr, and the exit status is 3. The closing
    // exit 0 is needed because a false test -e would otherwise leave its own status 1 as the
    // script's.
    hook_ = test_support::write_script(
        dir_.path(), "hook",
        "echo run >> " + test_support::shell_quote((dir_.path() / "runs").string()) + "\n" +
            "test -e " + test_support::shell_quote((dir_.path() / "fail").string()) +
            " && { echo 'checking the rotation'; echo 'server refused the rotation' >&2; exit 3; "
            "}\nexit 0");
  }
  // Tools and commands get the same options, which is how a command run on its own finds the state
  // directory that the consoles' tools write.
  std::vector<std::string> options() const {
    return {"--state-dir",     state().string(),
            "--settings-file", (dir_.path() / "game.json").string(),
            "--apply-hook",    hook_.string()};
  }
  fs::path state() const { return dir_.path() / "state"; }
  const fs::path& dir() const { return dir_.path(); }
  // The hook looks for the file at each run, so a switch takes effect on the next Apply even in
  // tools already running. Switching failure off when it is already off does nothing, as
  // fs::remove accepts a missing file.
  void hook_fails(bool fails) {
    if (fails)
      test_support::write_file(dir_.path() / "fail", "");
    else
      fs::remove(dir_.path() / "fail");
  }
  int hook_runs() const {
    // No file means that the hook has not run yet. After that there is one line per run, whatever
    // the run's result was.
    if (!fs::exists(dir_.path() / "runs")) return 0;
    const std::string runs = test_support::read_file(dir_.path() / "runs");
    return static_cast<int>(std::count(runs.begin(), runs.end(), '\n'));
  }
  // gui-session COMMAND… with this host's options: exit code and output.
  test_support::ProgramOutput command(std::vector<std::string> words) const {
    // The command word and its arguments come first and this host's options last, so a caller
    // passes just the words that matter to its test.
    std::vector<std::string> args = {HOST_TOOL_PROGRAM};
    args.insert(args.end(), words.begin(), words.end());
    for (const std::string& option : options()) args.push_back(option);
    return test_support::run_program(args);
  }
  Json json(std::vector<std::string> words) const {
    words.emplace_back("--json");
    const auto out = command(words);
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // returning void. The output is parsed even after a wrong exit status.
    EXPECT_EQ(out.exit_code, 0) << out.output;
    return Json::parse(out.output);
  }

 private:
  test_support::TempDir dir_;
  fs::path hook_;
};

// From a fresh room to the settings page, its Team Deathmatch row selected.
void to_settings(Console& console) {
  // The keys are counted from the selection of a fresh room, so calling this from another row or
  // page ends up elsewhere. The last down moves onto the Team Deathmatch row, where step_tdm and
  // press_apply both start.
  for (const char* action :
       {"down", "down", "down", "down", "confirm", "down", "down", "confirm", "down"}) {
    console.act(action);
  }
  // This checks the page but not the row. A failed ASSERT returns from this helper alone, and the
  // calling test goes on.
  ASSERT_EQ(console.menu["page"], "settings");
}

// On the settings page: steps one Team Deathmatch value (0 minutes, 1 rounds, 2 tickets) and
// comes back.
void step_tdm(Console& console, int field, int steps) {
  // The values are reached by counting downs from the first one, and the sign of steps picks the
  // key. For example, field 2 with 4 steps sends confirm, down twice, right four times and back,
  // which takes the tickets from 250 to 290, ten a step; minutes and rounds move by one.
  console.act("confirm");
  for (int i = 0; i < field; ++i) console.act("down");
  for (int i = 0; i < std::abs(steps); ++i) console.act(steps > 0 ? "right" : "left");
  console.act("back");
}

// On the settings page: Apply, and back to the Team Deathmatch row. The answer of the Apply.
Json press_apply(Console& console) {
  // Apply is the row below Team Deathmatch. The answer is taken from the confirm, since that is
  // the one carrying the Apply's error (null on success); the up afterwards restores the row that
  // the next step_tdm or press_apply counts from.
  console.act("down");
  Json answer = console.act("confirm");
  console.act("up");
  return answer;
}

void report_ready(Console& console, const std::string& input_mode) {
  // The "user" sent here is deliberately a false name: status must give the account that runs the
  // tool, and the first test checks that it does.
  const Json answer = console.tool.request({{"op", "ui_ready"},
                                            {"instance", console.instance},
                                            {"version", "ui-7"},
                                            {"page", "settings"},
                                            {"input_mode", input_mode},
                                            {"width", 1280},
                                            {"height", 800},
                                            {"user", "someone-else"}});
  ASSERT_EQ(answer["ok"], true) << answer;
}

// The account running the test also runs the tools, so this is the name that history and status
// should give. The cut removes the newline that id prints.
std::string user_name() {
  const auto out = test_support::run_program({"id", "-un"});
  return out.output.substr(0, out.output.find('\n'));
}

// The state's draft, password and rotation as Apply writes them, without the revision.
Json stored_settings(const fs::path& state_dir) {
  // This reads the state directly instead of through a command. Null stands for both a state that
  // cannot be had and one that is not there, so callers that need a state must check for it.
  auto state = host::Store::peek(state_dir);
  if (!state || !*state) return nullptr;
  Json settings = host::settings_document(**state);
  // The revision goes so that two drafts with equal settings compare equal even if they were
  // reached by different changes.
  settings.erase("revision");
  return settings;
}

// Two consoles on two tools: A's Apply fails, then B's succeeds with another value; the history
// says who did what, and status sees both consoles while they are open.
TEST(Operator, TwoConsolesApplyAndTheCommandsSayWhatHappened) {
  // Host comes first because locals are destroyed in reverse order: the tools are gone before the
  // host whose directory they work in.
  Host host;
  Tool a(host.options());
  Tool b(host.options());
  Console first{a, "a1b2c3d4-aaaa-4000-8000-000000000001"};
  Console second{b, "e5f6a7b8-bbbb-4000-8000-000000000002"};
  report_ready(first, "keyboard");
  report_ready(second, "gamepad");
  to_settings(first);
  step_tdm(first, 0, 5);  // Round Time 10 → 15
  host.hook_fails(true);
  // The error carries the hook's second line, the one on stderr. The first line is found further
  // down, in the output that show gives for the entry.
  EXPECT_EQ(press_apply(first)["error"], "Apply hook failed: server refused the rotation");
  host.hook_fails(false);
  // The second console has sent no navigation keys. The menu is shared, so this poll brings it to
  // the settings page and row where the first console left off.
  second.poll();
  step_tdm(second, 1, 1);  // Number of Rounds 3 → 4
  // The room's password, which no command may show.
  for (const char* action : {"back", "back", "up", "up", "up", "confirm"}) second.act(action);
  // The confirm before this opened the password for editing; insert types into it and finish ends
  // the editing.
  second.act("insert", {{"text", "sesame42"}});
  second.act("finish");
  // The way back is to_settings's route with one down less, because the password row lies one
  // below the row where a fresh room starts. It ends on the Team Deathmatch row, as press_apply
  // requires.
  for (const char* action : {"down", "down", "down", "confirm", "down", "down", "confirm", "down"})
    second.act(action);
  EXPECT_EQ(press_apply(second)["error"], nullptr);

  const std::string me = user_name();
  const Json history = host.json({"history"});
  ASSERT_EQ(history.size(), 2u) << history;
  // The newest entry comes first, so index 0 is entry 2, the second console's Apply.
  EXPECT_EQ(history[0]["number"], 2);
  EXPECT_EQ(history[0]["user"], me);
  EXPECT_EQ(history[0]["instance"], second.instance);
  EXPECT_EQ(history[0]["result"], "applied");
  // Changes are counted from the entry before, even if that Apply failed. The Round Time of 15 is
  // already in entry 1 and is therefore not listed here, and the password is reported as set
  // without its value.
  EXPECT_EQ(history[0]["changes"], Json({"Password Lock set", "Number of Rounds 3 → 4 times"}));
  EXPECT_EQ(history[1]["number"], 1);
  EXPECT_EQ(history[1]["instance"], first.instance);
  EXPECT_EQ(history[1]["result"], "failed");
  EXPECT_EQ(history[1]["error"], "Apply hook failed: server refused the rotation");
  EXPECT_EQ(history[1]["changes"], Json::array()) << "nothing before the first entry";
  EXPECT_TRUE(std::regex_match(history[1]["time"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));

  auto text = host.command({"history"});
  EXPECT_EQ(text.exit_code, 0);
  // The text form shortens the instance to its first eight characters and an ellipsis. The number
  // of spaces after the result is left open, so the column may be padded to another width.
  EXPECT_TRUE(std::regex_search(
      text.output,
      std::regex(
          "^2  \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC  " + me +
          R"( \(console e5f6a7b8…\)  applied  +Password Lock set; Number of Rounds 3 → 4 times\n)")))
      << text.output;
  // The dash stands in the changes column, as entry 1 has no earlier entry to be compared with.
  EXPECT_NE(text.output.find(
                "(console a1b2c3d4…)  failed: Apply hook failed: server refused the rotation  —\n"),
            std::string::npos)
      << text.output;

  // Entry 1 against what is applied now (entry 2), and its hook's output.
  const Json shown = host.json({"show", "1"});
  // The comparison runs from the applied settings to the entry shown, so it reads as what
  // restoring entry 1 would do: rounds go from 4 to 3 and the password is removed. Round Time is
  // 15 in both and is left out.
  EXPECT_EQ(shown["applied_entry"], 2);
  EXPECT_EQ(shown["changes_from_applied"],
            Json({"Password Lock removed", "Number of Rounds 4 → 3 times"}));
  EXPECT_EQ(shown["settings"]["tdm"]["minutes"], 15);
  EXPECT_EQ(shown["settings"]["password_set"], false);
  EXPECT_NE(shown["output"].get<std::string>().find("checking the rotation"), std::string::npos);
  text = host.command({"show", "2"});
  EXPECT_EQ(text.exit_code, 0);
  // Entry 2 has 15 minutes although the second console did not touch them: the first console's
  // failed Apply left its value in the draft, and the second Apply took it along.
  for (const char* part : {"Entry 2: ", "  Round Time                  15 min.\n",
                           "  Password Lock               set\n", "  game 1                      ",
                           "These are the settings applied now.\n"}) {
    EXPECT_NE(text.output.find(part), std::string::npos) << part << "\n" << text.output;
  }

  // Status while both consoles are open; the draft is what entry 2 applied.
  const Json status = host.json({"status"});
  EXPECT_EQ(status["server"], "unknown") << "no way to tell is configured";
  EXPECT_EQ(status["draft_changed"], false);
  EXPECT_EQ(status["last_apply"]["number"], 2);
  ASSERT_EQ(status["consoles"].size(), 2u) << status;
  for (const Json& console : status["consoles"]) {
    EXPECT_EQ(console["user"], me) << "the tool's word, not the console's";
    EXPECT_EQ(console["version"], "ui-7");
    EXPECT_EQ(console["page"], "settings");
    EXPECT_EQ(console["width"], 1280);
  }
  // Collecting the modes in a set keeps the check independent of the order in which status lists
  // the consoles.
  std::set<std::string> modes;
  for (const Json& console : status["consoles"])
    modes.insert(console["input_mode"].get<std::string>());
  EXPECT_EQ(modes, (std::set<std::string>{"gamepad", "keyboard"}));
  text = host.command({"status"});
  EXPECT_NE(text.output.find("Game server: unknown\nDraft: as applied\nLast Apply: 2, "),
            std::string::npos)
      << text.output;
  EXPECT_NE(text.output.find("Consoles seen in the last 10 minutes: 2\n"), std::string::npos)
      << text.output;
  // The age of the last request depends on how fast the test runs, so the pattern accepts any
  // number of seconds.
  EXPECT_TRUE(std::regex_search(
      text.output,
      std::regex(
          me +
          R"(  console a1b2c3d4…  page settings  UI ui-7  input keyboard  window 1280×800  last request \d+ s ago\n)")))
      << text.output;

  // The password stays on the host: in no command's answer.
  for (const auto& words : std::vector<std::vector<std::string>>{{"history"},
                                                                 {"history", "--json"},
                                                                 {"show", "2"},
                                                                 {"show", "2", "--json"},
                                                                 {"status", "--json"}}) {
    // The password really was stored, as entry 2 reports "Password Lock set", so finding nothing
    // here is a result and not just a sign that no password existed.
    EXPECT_EQ(host.command(words).output.find("sesame42"), std::string::npos);
  }
}

// Restore while a console polls: its next poll shows the restored draft with the "not applied"
// notice; the replaced draft is kept, so that restoring it undoes the restore; --apply runs the
// hook once and is kept as an Apply of the operator.
TEST(Operator, RestoreReachesPollingConsolesAndCanBeUndoneAndApplied) {
  Host host;
  Tool tool(host.options());
  Console console{tool, "c0ffee00-cccc-4000-8000-000000000003"};
  to_settings(console);
  step_tdm(console, 0, 2);  // Round Time 12
  press_apply(console);
  step_tdm(console, 0, 3);  // Round Time 15
  press_apply(console);
  step_tdm(console, 2, 4);  // an unapplied draft: Starting Number of Tickets 250 → 290
  // This is taken while the draft has 15 minutes and 290 tickets and is in no entry yet: entry 1
  // holds 12 and 250, entry 2 holds 15 and 250. It is what restoring entry 3 must bring back
  // later.
  const Json before = stored_settings(host.state());
  ASSERT_EQ(host.hook_runs(), 2);

  auto out = host.command({"restore", "1"});
  ASSERT_EQ(out.exit_code, 0) << out.output;
  // Both changes are measured against the unapplied draft, not against the last Apply; the tickets
  // would not appear otherwise, as entries 1 and 2 both have 250.
  EXPECT_EQ(
      out.output,
      "Entry 1's settings are now the draft: Round Time 15 → 12 min.; Starting Number of Tickets "
      "290 → 250 "
      "tickets.\nThe draft they replaced is entry 3 (gui-session restore 3 brings it back).\n"
      "Every console shows them as not applied; choose Apply there, or restore with --apply.\n");
  const Json polled = console.poll();
  EXPECT_EQ(polled["menu"]["draft"]["tdm"]["minutes"], 12)
      << "the console's next poll shows the restored draft";
  // A console shows "not applied" when the draft's base revision differs from the applied one, so
  // unequal revisions stand for the notice and equal ones for its absence.
  EXPECT_NE(polled["menu"]["base_revision"], polled["host"]["applied_revision"])
      << "and its notice";
  EXPECT_EQ(host.hook_runs(), 2) << "a restore applies nothing";
  Json kept = host.json({"history"})[0];
  EXPECT_EQ(kept["number"], 3);
  EXPECT_EQ(kept["result"], "kept");
  // The entry holds the draft that was replaced, while restored_from names the entry that replaced
  // it.
  EXPECT_EQ(kept["restored_from"], 1);

  // The console goes on from the restored state: its events apply.
  step_tdm(console, 0, 1);
  // One step up from the restored 12. Had the console still worked on its old draft of 15, this
  // would be 16.
  EXPECT_EQ(console.menu["draft"]["tdm"]["minutes"], 13);
  ASSERT_EQ(host.command({"restore", "3"}).exit_code, 0);
  EXPECT_EQ(stored_settings(host.state()), before) << "restoring the kept draft undoes the restore";

  out = host.command({"restore", "1", "--apply"});
  ASSERT_EQ(out.exit_code, 0) << out.output;
  // Entry 3 was the newest when last checked. Restoring it and this restore add two entries
  // between them, and the Apply's own entry is the last, hence 5.
  EXPECT_NE(out.output.find("Applied (history entry 5).\n"), std::string::npos) << out.output;
  EXPECT_EQ(host.hook_runs(), 3) << "the hook ran once";
  const Json applied = host.json({"history"})[0];
  EXPECT_EQ(applied["number"], 5);
  EXPECT_EQ(applied["result"], "applied");
  // An Apply from the command line has no console behind it, so the instance is null, while the
  // Applies in the other tests carry their console's instance.
  EXPECT_EQ(applied["instance"], nullptr) << "the command line";
  EXPECT_EQ(applied["restored_from"], 1);
  EXPECT_EQ(Json::parse(test_support::read_file(host.dir() / "game.json"))["tdm"]["minutes"], 12);
  const Json after = console.poll();
  EXPECT_EQ(after["host"]["applied_revision"], after["menu"]["base_revision"])
      << "the notice is gone";
  EXPECT_EQ(host.json({"status"})["draft_changed"], false);

  // A failing hook: the restore stands, the Apply is kept as failed, and the command says so.
  host.hook_fails(true);
  out = host.command({"restore", "2", "--apply"});
  EXPECT_EQ(out.exit_code, 1);
  EXPECT_NE(out.output.find("Apply failed: Apply hook failed: server refused the rotation"),
            std::string::npos)
      << out.output;
  EXPECT_EQ(host.json({"history"})[0]["result"], "failed");
  // The draft is compared with the settings last applied with success, 12 minutes, and not with
  // the failed Apply, whose entry already holds 15. A failed Apply thus leaves the draft counted
  // as changed.
  EXPECT_EQ(host.json({"status"})["changes"], Json({"Round Time 12 → 15 min."}));
}

// A console's History screen, from the room with the keys a pad or keyboard sends: both Applies
// newest first with what they changed, the first restored (another console sees it as not
// applied, the replaced draft is kept), applied from the console, and kept as any other Apply.
// What the screens answer names no file, command or password.
TEST(Operator, AConsoleRestoresFromItsHistoryScreenAndApplies) {
  Host host;
  Tool a(host.options());
  Tool b(host.options());
  Console console{a, "a1b2c3d4-aaaa-4000-8000-000000000001"};
  Console other{b, "e5f6a7b8-bbbb-4000-8000-000000000002"};
  to_settings(console);
  step_tdm(console, 0, 5);  // Round Time 10 → 15
  ASSERT_EQ(press_apply(console)["error"], nullptr);
  step_tdm(console, 1, 1);  // Number of Rounds 3 → 4
  ASSERT_EQ(press_apply(console)["error"], nullptr);
  step_tdm(console, 2, 4);  // a draft not applied: tickets 250 → 290

  for (const char* action : {"back", "back"}) console.act(action);
  ASSERT_EQ(console.menu["page"], "room");
  // The room names the page to open, and the "history" action then goes there without moving
  // through rows.
  EXPECT_EQ(console.menu["history_page"], "history");
  Json answer = console.act("history");
  ASSERT_EQ(console.menu["page"], "history");
  // This is a reference into console.menu, which later actions update, so the entries are read
  // before the next act.
  const Json& entries = console.menu["history"]["entries"];
  ASSERT_EQ(entries.size(), 2u) << console.menu;
  EXPECT_EQ(entries[0]["number"], 2);
  EXPECT_EQ(entries[0]["result"], "applied");
  EXPECT_EQ(entries[0]["user"], user_name());
  EXPECT_EQ(entries[0]["console"], "a1b2c3d4");
  EXPECT_EQ(entries[0]["changes"], Json({"Number of Rounds 3 → 4 times"}));
  EXPECT_EQ(entries[1]["number"], 1);
  // The oldest entry is marked as first, since there is nothing to list changes against.
  EXPECT_EQ(entries[1]["first"], true);

  console.act("confirm");
  ASSERT_EQ(console.menu["page"], "history-entry");
  EXPECT_EQ(console.menu["history_entry"]["number"], 2);
  // The flag makes sure that the loop met the Number of Rounds line. Without it, a screen with no
  // such line would pass, because the other lines are only checked for being unchanged.
  bool rounds_shown = false;
  for (const Json& line : console.menu["history_entry"]["lines"]) {
    if (line["label"] != "Number of Rounds") {
      EXPECT_EQ(line["changed"], false) << line;
      continue;
    }
    rounds_shown = true;
    EXPECT_EQ(line["value"], "4 times");
    EXPECT_EQ(line["before"], "3 times");
  }
  EXPECT_TRUE(rounds_shown) << console.menu["history_entry"];
  const std::string shown = console.menu.dump() + answer.dump();
  // The password is searched for with its quotes, as a JSON key. The label "Password Lock" may
  // appear on the screen and does not match.
  for (const std::string& secret :
       {host.dir().string(), std::string("\"password\""), std::string("gui-session")}) {
    EXPECT_EQ(shown.find(secret), std::string::npos) << secret;
  }

  // Back to the list, the first entry, and its restore confirmed.
  for (const char* action : {"back", "down", "confirm", "confirm"}) console.act(action);
  ASSERT_EQ(console.menu["page"], "history-restore");
  ASSERT_EQ(console.menu["history_entry"]["number"], 1);
  answer = console.act("confirm");
  EXPECT_EQ(answer["error"], nullptr);
  EXPECT_EQ(console.menu["page"], "room");
  // Entry 1 has 3 rounds and 250 tickets, while the replaced draft had 4 and 290, so both values
  // show that the restore took place.
  EXPECT_EQ(console.menu["draft"]["tdm"]["rounds"], 3);
  EXPECT_EQ(console.menu["draft"]["tdm"]["tickets"], 250);
  const Json polled = other.poll();
  EXPECT_EQ(polled["menu"]["draft"]["tdm"]["rounds"], 3) << "every console shows the restore";
  EXPECT_NE(polled["menu"]["base_revision"], polled["host"]["applied_revision"])
      << "and its notice";
  Json history = host.json({"history"});
  ASSERT_EQ(history.size(), 3u) << history;
  EXPECT_EQ(history[0]["result"], "kept") << "the draft it replaced";
  EXPECT_EQ(history[0]["restored_from"], 1);
  // A restore made on a screen is kept under that console's instance.
  EXPECT_EQ(history[0]["instance"], console.instance);
  EXPECT_EQ(host.hook_runs(), 2) << "a restore applies nothing";

  // The restore ended in the room, and to_settings counts its keys from there.
  to_settings(console);
  ASSERT_EQ(press_apply(console)["error"], nullptr);
  history = host.json({"history"});
  ASSERT_EQ(history.size(), 4u) << history;
  EXPECT_EQ(history[0]["result"], "applied");
  EXPECT_EQ(history[0]["instance"], console.instance);
  // The kept draft had 4 rounds and 290 tickets. Against the last applied entry, which had 4 and
  // 250, the tickets would not have been listed.
  EXPECT_EQ(history[0]["changes"],
            Json({"Number of Rounds 4 → 3 times", "Starting Number of Tickets 290 → 250 tickets"}))
      << "against the kept draft before it";
  EXPECT_EQ(Json::parse(test_support::read_file(host.dir() / "game.json"))["tdm"],
            Json({{"minutes", 15}, {"rounds", 3}, {"tickets", 250}}));
  const Json after = other.poll();
  EXPECT_EQ(after["host"]["applied_revision"], after["menu"]["base_revision"]);
}

// A tool killed while its hook runs leaves an entry that says the Apply did not finish, once
// another console has seen the state.
TEST(Operator, AnApplyWhoseToolWasKilledDidNotFinish) {
  Host host;
  const fs::path hook_pid = host.dir() / "hook-pid";
  // The pid file shows that the hook has started; its content is not read. With exec the shell
  // becomes the sleep, so the hook stays one process under one pid.
  const fs::path slow = test_support::write_script(
      host.dir(), "slow-hook",
      "echo $$ > " + test_support::shell_quote(hook_pid.string()) + "\nexec sleep 60");
  // These differ from host.options() in the hook alone. The state directory is the same, so
  // host.json still reads what these tools write.
  std::vector<std::string> options = {"--state-dir",     host.state().string(),
                                      "--settings-file", (host.dir() / "game.json").string(),
                                      "--apply-hook",    slow.string()};
  Tool watcher(options);
  Console other{watcher, "other"};
  other.poll();
  {
    Tool doomed(options);
    Console console{doomed, "doomed"};
    for (const char* action : host_test::kToApplyRow) console.act(action);
    // send is used because act returns the answer, and none comes while the hook sleeps.
    console.send("confirm");
    ASSERT_TRUE(test_support::eventually([&] { return fs::exists(hook_pid); }));
    // The entry is stored before the hook has finished. That is why something remains to be marked
    // as unfinished once the tool is killed.
    EXPECT_EQ(host.json({"history"})[0]["result"], "applying");
    ::kill(doomed.pid(), SIGKILL);
  }
  other.poll();
  const Json entry = host.json({"history"})[0];
  EXPECT_EQ(entry["result"], "unfinished");
  EXPECT_EQ(
      entry["error"],
      "The last Apply did not finish (its gui-session ended while applying): choose Apply again");
}

// kill -9 at any moment of a restore leaves the old draft or the new one, never a mix, and a
// history that reads.
TEST(Operator, ARestoreKilledAtAnyMomentLeavesTheOldOrTheNewDraft) {
  Host host;
  {
    Tool tool(host.options());
    Console console{tool, "c"};
    to_settings(console);
    // From 10 minutes, 3 rounds and 250 tickets, entry 1 gets 17, 5 and 250 and entry 2 gets 14, 5
    // and 300. The two differ in both minutes and tickets, so a mix such as 14 minutes with 250
    // tickets would match neither.
    step_tdm(console, 0, 7);
    step_tdm(console, 1, 2);
    press_apply(console);  // entry 1
    step_tdm(console, 0, -3);
    step_tdm(console, 2, 5);
    press_apply(console);  // entry 2
  }
  const Json entries = host.json({"history"});
  ASSERT_EQ(entries.size(), 2u);
  auto settings_of = [&](int number) {
    Json settings = host.json({"show", std::to_string(number)})["settings"];
    // The revision is dropped here as in stored_settings, so that the two can be compared.
    settings.erase("revision");
    return settings;
  };
  const Json one = settings_of(1), two = settings_of(2);
  // One whole restore's time: the kills fall anywhere within it.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(host.command({"restore", "1"}).exit_code, 0);
  // The time covers the whole program run, including its start, so some kills can land before the
  // restore has written anything.
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  // The fixed seed gives the same random numbers on every run, but the delays still vary with the
  // measured time.
  std::mt19937 random(20250601);
  int killed = 0;
  for (int round = 0; round < 40; ++round) {
    // Even rounds restore entry 1 and odd rounds entry 2, so a restore usually has something to
    // change. The state directory is enough, as a restore without --apply runs no hook.
    test_support::Child restore(
        {HOST_TOOL_PROGRAM, "restore", round % 2 ? "2" : "1", "--state-dir", host.state().string()},
        {.output = test_support::Stream::kNull});
    // The delay lies between 0 and the whole time, both included. Adding one also keeps the
    // divisor from being zero.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % (whole.count() + 1)));
    if (!restore.exited()) {
      restore.kill();
      ++killed;
    }
    Json settings = stored_settings(host.state());
    ASSERT_FALSE(settings.is_null()) << "the state reads after round " << round;
    // The stored settings hold the password itself, while show gives just password_set. Both are
    // removed, so this comparison does not cover the password.
    settings.erase("password");
    Json a = one, b = two;
    a.erase("password_set");
    b.erase("password_set");
    EXPECT_TRUE(settings == a || settings == b) << "round " << round << ": " << settings.dump();
    ASSERT_EQ(host.command({"history"}).exit_code, 0) << "the history reads after round " << round;
  }
  // If every restore had ended before its kill, the checks above would have tested nothing but
  // whole restores.
  EXPECT_GT(killed, 0) << "no restore was killed before it ended";
}

// Five Applies under a bound of three must leave entries 3, 4 and 5. Numbers are not given out
// again when old entries go, so an entry keeps the number the operator has seen.
TEST(Operator, TheHistoryKeepsItsNewestEntriesWithinItsBound) {
  Host host;
  test_support::write_file(host.dir() / "config.json", R"({"history_entries": 3})");
  std::vector<std::string> options = host.options();
  options.insert(options.end(), {"--config", (host.dir() / "config.json").string()});
  Tool tool(options);
  Console console{tool, "c"};
  to_settings(console);
  for (int i = 0; i < 5; ++i) {
    step_tdm(console, 0, 1);
    press_apply(console);
  }
  // host.command does not pass the config file, so the program is started directly with it.
  auto out = test_support::run_program({HOST_TOOL_PROGRAM, "history", "--json", "--config",
                                        (host.dir() / "config.json").string(), "--state-dir",
                                        host.state().string()});
  const Json history = Json::parse(out.output);
  ASSERT_EQ(history.size(), 3u) << history;
  EXPECT_EQ(history[0]["number"], 5);
  EXPECT_EQ(history[2]["number"], 3);
  // Five steps from 10 make the Applies 11 to 15, and the newest is compared with the 14 of entry
  // 4.
  EXPECT_EQ(history[0]["changes"], Json({"Round Time 14 → 15 min."}));
  // This runs without the config file and still finds entry 1 gone, so the bound was already
  // applied to the stored history and not merely to what is listed.
  out = host.command({"show", "1"});
  EXPECT_EQ(out.exit_code, 1);
  EXPECT_EQ(out.output, "gui-session: No entry 1: the history holds entries 3 to 5\n");
}

// Clear texts and exit status 1 for what cannot be answered; an empty history is no error.
TEST(Operator, BadNumbersAndUnreadableStatesAreRefusedClearly) {
  Host host;
  const std::string state = host.state().string();
  // Unlike host.command, this adds no options: each case spells out its whole command line, so
  // those without a state directory show that bad words are refused even when none is given.
  auto run = [&](std::vector<std::string> words) {
    words.insert(words.begin(), HOST_TOOL_PROGRAM);
    return test_support::run_program(words);
  };
  // Just the start of the output is compared, so a case may leave out the rest of a longer text.
  struct Case {
    std::vector<std::string> words;
    int exit_code;
    std::string output;  // its start
  };
  // These run before any tool has started, which the first case depends on. Note that -1 gets the
  // answer for a missing number, while 0 and 1x get the one for a wrong number.
  const Case before_any_state[] = {
      {{"history", "--state-dir", state},
       1,
       "gui-session: No session state in " + state + ": no console has reached"},
      {{"frobnicate"}, 1, "gui-session: Unknown command frobnicate (see --help)"},
      {{"show"}, 1, "gui-session: show needs an entry number (see gui-session history)"},
      {{"show", "0"}, 1, "gui-session: Not an entry number: 0"},
      {{"restore", "-1"}, 1, "gui-session: restore needs an entry number"},
      {{"show", "1x"}, 1, "gui-session: Not an entry number: 1x"},
      {{"show", "1", "2"}, 1, "gui-session: Unexpected argument 2"},
      {{"history", "--apply"}, 1, "gui-session: --apply belongs to restore"},
      {{"--json"}, 1, "gui-session: --json needs a command"},
  };
  for (const Case& c : before_any_state) {
    const auto out = run(c.words);
    EXPECT_EQ(out.exit_code, c.exit_code) << c.words[0];
    EXPECT_EQ(out.output.substr(0, c.output.size()), c.output) << out.output;
  }
  {
    Tool tool(host.options());
    // One session request is enough to create the state, and with no Apply made the history stays
    // empty for the next cases.
    ASSERT_EQ(tool.request({{"op", "session"}})["ok"], true);
  }
  // Listing an empty history succeeds, in JSON as an empty array, but asking for a certain entry
  // in it is an error.
  const Case empty[] = {
      {{"history", "--state-dir", state}, 0, "No Apply has been kept yet.\n"},
      {{"history", "--json", "--state-dir", state}, 0, "[]\n"},
      {{"show", "1", "--state-dir", state}, 1, "gui-session: No entry 1: the history is empty\n"},
      {{"restore", "1", "--state-dir", state},
       1,
       "gui-session: No entry 1: the history is empty\n"},
      {{"status", "--state-dir", state},
       0,
       "Game server: unknown\nDraft: nothing has been applied yet\n"},
  };
  for (const Case& c : empty) {
    const auto out = run(c.words);
    EXPECT_EQ(out.exit_code, c.exit_code) << c.words[0];
    EXPECT_EQ(out.output.substr(0, c.output.size()), c.output) << out.output;
  }
  // This is valid JSON with a string where a number belongs, so it is refused for what it holds;
  // the cut-off session file below is refused for its syntax.
  test_support::write_file(host.state() / "history.json",
                           R"({"next": 3, "entries": [{"number": "x"}]})");
  auto out = run({"history", "--state-dir", state});
  EXPECT_EQ(out.exit_code, 1);
  EXPECT_EQ(out.output, "gui-session: The history does not read: " + state +
                            "/history.json does not hold what gui-session keeps there\n");
  // The damaged history goes first, so that the next failure can come from the session file alone.
  fs::remove(host.state() / "history.json");
  test_support::write_file(host.state() / "session.json", "{\"generation\":");
  out = run({"status", "--state-dir", state});
  EXPECT_EQ(out.exit_code, 1);
  EXPECT_EQ(out.output, "gui-session: The session state does not read: " + state +
                            "/session.json is not valid JSON\n");
  EXPECT_TRUE(fs::exists(host.state() / "session.json")) << "a command changes nothing";
}

// The change summaries in the content's own labels and units.
TEST(Operator, ChangesAreNamedAsTheConsolesNameThem) {
  const host::SettingsText text(real_content());
  host::State state = host::initial_state(real_content(), "s", 1);
  const Json base = host::settings_document(state);
  // Each edit works on a fresh copy of the initial settings, so a case differs from base in what
  // its own edit changes and nothing carries over to the next.
  auto with = [&](const std::function<void(Json&)>& edit) {
    Json settings = base;
    edit(settings);
    return settings;
  };
  // A few rules show in the expected texts: long text is cut to 40 characters plus an ellipsis (50
  // become 40), zero idle minutes read as off, a choice is named by its label and not its index,
  // and a rotation of another length gives its number of games.
  const struct {
    Json after;
    std::vector<std::string> changes;
  } cases[] = {
      {base, {}},
      {with([](Json& s) { s["name"] = "Night Shift"; }),
       {"Game Name \"Open Lobby\" → \"Night Shift\""}},
      {with([](Json& s) { s["password"] = "abc"; }), {"Password Lock set"}},
      {with([](Json& s) { s["condition"] = 2; }), {"Conditions Casual → Newbies Welcome"}},
      {with([](Json& s) { s["comment"] = std::string(50, 'x'); }),
       {"Comment \"\" → \"" + std::string(40, 'x') + "…\""}},
      {with([](Json& s) { s["tdm"]["minutes"] = 15; }), {"Round Time 10 → 15 min."}},
      {with([](Json& s) { s["tdm"]["tickets"] = 300; }),
       {"Starting Number of Tickets 250 → 300 tickets"}},
      {with([](Json& s) { s["briefing_minutes"] = 5; }), {"Briefing Time 3 → 5 min."}},
      {with([](Json& s) { s["common"]["max_characters"] = 12; }),
       {"Maximum Players 16 → 12 Players"}},
      {with([](Json& s) { s["common"]["idle_minutes"] = 0; }), {"Idle Kick 5 min. → off"}},
      {with([](Json& s) { s["common"]["team_kill_limit"] = 4; }), {"Team Kill Limit 3 → 4"}},
      {with([](Json& s) { s["common"]["friendly_fire"] = true; }), {"Friendly Fire off → on"}},
      {with([](Json& s) { s["common"]["weapon_mask"][0] = 3; }),
       {"Weapon Restrictions off → on", "Restricted Weapons locked Vesk Courier"}},
      {with([](Json& s) { s["rotation"].push_back(s["rotation"][0]); }), {"rotation 1 → 2 games"}},
      {with([](Json& s) { s["rotation"][0]["options"] = 2; }),
       {"game 1 Deathmatch on Saltmarsh Pumpworks → Deathmatch on Saltmarsh Pumpworks (Drop "
        "Pods)"}},
  };
  for (const auto& c : cases) EXPECT_EQ(text.changes(base, c.after), c.changes) << c.after.dump();
  // Going from 3 to 7 names just the weapon newly locked, and says nothing of the restrictions
  // themselves, as they were already on. Going back to the base mask turns them off and names both
  // weapons as unlocked.
  Json locked = with([](Json& s) { s["common"]["weapon_mask"][0] = 7; });
  EXPECT_EQ(text.changes(with([](Json& s) { s["common"]["weapon_mask"][0] = 3; }), locked),
            std::vector<std::string>{"Restricted Weapons locked Orrin Sable"});
  EXPECT_EQ(text.changes(locked, base),
            (std::vector<std::string>{"Weapon Restrictions on → off",
                                      "Restricted Weapons unlocked Vesk Courier, Orrin Sable"}));
}

}  // namespace

// What a console reports reaches the operator's terminal harmless: JSON escapes every control
// (C0, DEL, C1), plain text shows format and bidi characters as escapes.
TEST(Operator, ReportedTextCannotCommandOrReorderTheTerminal) {
  Host host;
  Tool tool(host.options());
  Console console{tool, "sly"};
  console.poll();
  // The literal is split after \x9b because a hex escape takes in all hex digits that follow, and
  // the 3 and 1 would become part of it. The bytes c2 9b are the C1 control that introduces
  // terminal sequences, so with 31m it would set a colour. U+202E and U+2066 change text
  // direction, U+200B has no width, and U+E0041 is an invisible tag character.
  const std::string sly =
      "ui\x7f\xc2\x9b"
      "31m\u202Eevil\u2066\u200B\U000E0041";
  ASSERT_EQ(tool.request({{"op", "ui_ready"},
                          {"instance", "sly"},
                          {"version", sly},
                          {"page", "room"},
                          {"input_mode", "keyboard"},
                          {"width", 1},
                          {"height", 1}})["ok"],
            true);
  // In plain text the two controls become question marks, and the format characters are written
  // out as escapes, which the raw string matches literally. For JSON, just the two controls are
  // checked.
  const struct {
    std::vector<std::string> words;
    std::vector<std::string> absent, present;
  } cases[] = {
      {{"status", "--json"}, {"\x7f", "\xc2\x9b"}, {"\\u007f", "\\u009b"}},
      {{"status"},
       {"\x7f", "\xc2\x9b", "\u202E", "\u2066", "\u200B", "\U000E0041"},
       {R"(ui??31m\u202Eevil\u2066\u200B\U000E0041)"}},
  };
  for (const auto& c : cases) {
    const auto out = host.command(c.words);
    EXPECT_EQ(out.exit_code, 0) << out.output;
    for (const std::string& text : c.absent)
      EXPECT_EQ(out.output.find(text), std::string::npos) << c.words[0] << ": " << out.output;
    for (const std::string& text : c.present)
      EXPECT_NE(out.output.find(text), std::string::npos) << c.words[0] << ": " << out.output;
  }
  const Json status = host.json({"status"});
  // Parsing the JSON gives back the exact string reported, so the escaping belongs to the output
  // and the stored value stays as it was sent.
  EXPECT_EQ(status["consoles"][0]["version"], sly) << "escaped, not changed";
}
