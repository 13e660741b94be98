// The gui-session program over its pipes: one response line per request, in order, each
// written at once, until end of input; a clear error for every kind of bad line; the state
// directory, Apply with its hook, the game server's status and UI releases.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/json.hpp"
#include "tests/host/tool_harness.hpp"
#include "tests/support/process.hpp"
#include "tests/support/ssh_server.hpp"
#include "uisync/bundle.hpp"

namespace {

namespace fs = std::filesystem;
using common::Json;
using host_test::apply;
using host_test::Console;
using host_test::kToApplyRow;
using host_test::shows;
using host_test::Tool;

Json error(const std::string& text) { return {{"ok", false}, {"error", text}}; }

TEST(Protocol, OneAnswerPerLineInOrderUntilEndOfInput) {
  test_support::TempDir dir("gui-session-protocol");
  Tool tool({"--state-dir", (dir.path() / "state").string()});
  const std::string over_long = "{\"op\":\"session\",\"x\":\"" + std::string(9000, 'a') + "\"}";
  const std::vector<std::pair<std::string, Json>> lines = {
      {R"({"op":"native_feed"})", {{"ok", true}, {"value", nullptr}}},
      {"{", error("Request is not valid JSON")},
      {"", error("Request is not valid JSON")},
      {"[1]", error("Request is not an object with an op")},
      {R"({"op":7})", error("Request is not an object with an op")},
      {R"({"op":"launch"})", error("Unknown request: launch")},
      {R"({"op":"x<script>"})", error("Unknown request")},
      {over_long, error("Request line is too long")},
      {"{\"op\":\"ui\",\"known_version\":\"abc\"}\r", {{"ok", true}, {"value", nullptr}}},
      {R"({"op":"ui","known_version":3})", error("known_version is not a text")},
      {R"({"op":"session","event":[]})", error("Session event is not an object")},
      {R"({"op":"session","event":{"action":"down"}})", error("Session event has no instance")},
      {"\"\xff\"", error("Request is not valid JSON")},
      // Nested deeper than the console reads any line: refused before anything walks it.
      {R"({"op":"session","x":)" + std::string(600, '[') + std::string(600, ']') + "}",
       error("Request is not valid JSON")},
      {std::string(8000, '['), error("Request is not valid JSON")},
      {R"({"op":"ui_ready","instance":"c1","version":"v","page":"room"})",
       {{"ok", true}, {"value", nullptr}}},
  };
  std::string all;
  for (const auto& [line, _] : lines) all += line + "\n";
  tool.write(all);  // all at once: the answers still come one per line, in order
  tool.close_input();
  for (const auto& [line, expected] : lines) {
    EXPECT_EQ(Json::parse(tool.line()), expected) << line.substr(0, 60);
  }
  EXPECT_EQ(tool.line(), "") << "nothing after the last answer";
  EXPECT_EQ(tool.exit_code(), 0);
  EXPECT_TRUE(fs::exists(dir.path() / "state" / "consoles.json")) << "the readiness report is kept";
}

TEST(Protocol, EachAnswerIsWrittenAtOnce) {
  test_support::TempDir dir("gui-session-protocol");
  Tool tool({"--state-dir", dir.path().string()});
  // The input stays open: the answers must arrive without it ending.
  const Json snapshot = tool.request({{"op", "snapshot"}});
  EXPECT_EQ(snapshot["ok"], true);
  EXPECT_EQ(snapshot["value"]["page"], "room");
  EXPECT_EQ(snapshot["value"]["ui_release"], nullptr) << "no releases directory";
  const Json poll = tool.request({{"op", "session"}});
  ASSERT_EQ(poll["ok"], true);
  const Json& menu = poll["value"]["menu"];
  EXPECT_EQ(menu["page"], "room");
  EXPECT_EQ(poll["value"]["host"], Json({{"running", false}, {"applied_revision", 0}}));
  const Json moved = tool.request(
      {{"op", "session"},
       {"event",
        {{"action", "down"}, {"instance", "i"}, {"sequence", 1}, {"context", menu["context"]}}}});
  EXPECT_EQ(moved["value"]["menu"]["selected"], 1);
  // A final line without LF is answered too.
  tool.write(R"({"op":"native_feed"})");
  tool.close_input();
  EXPECT_EQ(Json::parse(tool.line())["ok"], true);
}

TEST(Protocol, PollsOfAnUnchangedStateMoveOnlyTheClockAndSeeAnotherToolsChange) {
  test_support::TempDir dir("gui-session-protocol");
  Tool a({"--state-dir", dir.path().string()});
  Tool b({"--state-dir", dir.path().string()});
  Json first = a.request({{"op", "session"}});
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Json second = a.request({{"op", "session"}});
  EXPECT_GT(second["value"]["menu"]["server_time"], first["value"]["menu"]["server_time"]);
  first["value"]["menu"].erase("server_time");
  second["value"]["menu"].erase("server_time");
  EXPECT_EQ(second, first);
  const Json moved = b.request({{"op", "session"},
                                {"event",
                                 {{"action", "down"},
                                  {"instance", "b"},
                                  {"sequence", 1},
                                  {"context", first["value"]["menu"]["context"]}}}});
  ASSERT_EQ(moved["value"]["menu"]["selected"], 1);
  EXPECT_EQ(a.request({{"op", "session"}})["value"]["menu"]["selected"], 1) << "A sees B's move";
}

// A tool that cannot start answers every request with the reason, naming the file or option
// and what is wrong, and ends only when its input does.
TEST(Protocol, EveryStartUpFaultIsTheAnswerToEveryRequest) {
  test_support::TempDir dir("gui-session-protocol");
  std::string other = test_support::read_file(HOST_FIXTURE_CONTENT);
  other.replace(other.find("\"f1x7\""), 6, "\"0ther\"");
  test_support::write_file(dir.path() / "other.json", other);
  const fs::path broken = dir.path() / "broken.json";
  test_support::write_file(broken,
                           "{\n  \"state_dir\": \"/srv/state\"\n  \"releases_dir\": \"/srv\"\n}\n");
  // A program that a login user would like the tool to run for it.
  const fs::path planted = test_support::write_script(
      dir.path(), "planted",
      "touch " + test_support::shell_quote((dir.path() / "planted-ran").string()));
  const std::string state = (dir.path() / "state").string();
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> environment;
    std::string reason;
  } cases[] = {
      {{"--state-dir", state, "--content", (dir.path() / "missing.json").string()},
       {},
       "is missing"},
      {{"--state-dir", state, "--content", (dir.path() / "other.json").string()},
       {},
       "has version 0ther, this gui-session was built for f1x7"},
      {{"--config", broken.string()},
       {},
       "The configuration file " + broken.string() +
           " is not valid JSON at line 3, column 16: syntax error while parsing object - "
           "unexpected string literal; expected '}'"},
      {{"--state-dir", state, "--statedir", state}, {}, "Unknown option --statedir (see --help)"},
      {{"--state-dir", "state"}, {}, "Option --state-dir: \"state_dir\" must be an absolute path"},
      {{"--status-command", planted.string()},
       {"SUDO_USER=yrn", "SUDO_UID=1001"},
       "Option --status-command is refused: gui-session was started through sudo (by yrn)"},
  };
  for (const auto& c : cases) {
    Tool tool(c.args, c.environment);
    for (const Json& request : {Json{{"op", "snapshot"}}, Json{{"op", "session"}}}) {
      const Json answer = tool.request(request);
      EXPECT_EQ(answer["ok"], false) << c.reason;
      const std::string error = answer.value("error", "");
      EXPECT_EQ(error.rfind("gui-session cannot start: ", 0), 0u) << error;
      EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    EXPECT_EQ(tool.exit_code(), 1);
  }
  EXPECT_FALSE(fs::exists(dir.path() / "planted-ran"));
}

const std::string kApplying = "Applying the settings…";

TEST(Protocol, ApplyWritesTheSettingsAndRunsTheHook) {
  test_support::TempDir dir("gui-session-apply");
  const fs::path settings = dir.path() / "game.json";
  const fs::path flag = dir.path() / "fail";
  const fs::path hook = test_support::write_script(
      dir.path(), "hook",
      "test -e " + test_support::shell_quote(flag.string()) +
          " && { echo 'checking'; echo 'server refused the rotation' >&2; exit 3; }\n"
          "cp \"$1\" " +
          test_support::shell_quote((dir.path() / "seen.json").string()));
  Tool tool({"--state-dir", (dir.path() / "state").string(), "--settings-file", settings.string(),
             "--apply-hook", hook.string(), "--pid-file", (dir.path() / "pid").string()});
  test_support::write_file(dir.path() / "pid", std::to_string(::getpid()) + "\n");
  test_support::write_file(flag, "");
  Console console{tool, "apply"};
  Json value = apply(console);
  EXPECT_EQ(value["error"], "Apply hook failed: server refused the rotation");
  EXPECT_EQ(value["host"]["applied_revision"], 0) << "a failed hook applies nothing";
  EXPECT_EQ(value["host"]["running"], true);
  EXPECT_TRUE(fs::exists(settings));
  fs::remove(flag);
  value = apply(console);
  EXPECT_EQ(value["error"], nullptr);
  EXPECT_EQ(value["host"]["applied_revision"], value["menu"]["base_revision"]);
  const Json written = Json::parse(test_support::read_file(dir.path() / "seen.json"));
  EXPECT_EQ(written["name"], "Open Lobby");
  EXPECT_EQ(written["revision"], value["menu"]["base_revision"]);
  EXPECT_EQ(written["rotation"].size(), 1u);
  EXPECT_EQ(fs::status(settings).permissions() & fs::perms::others_read, fs::perms::none)
      << "the settings file holds the password";
}

// The hook runs outside the state's lock: while one console's Apply waits for an 8 s hook,
// another console polls, moves and is told at once that its own Apply must wait.
TEST(Protocol, AnApplyUnderWayHoldsUpNoOtherConsole) {
  test_support::TempDir dir("gui-session-apply");
  const fs::path runs = dir.path() / "runs";
  const fs::path hook = test_support::write_script(
      dir.path(), "hook", "echo run >> " + test_support::shell_quote(runs.string()) + "\nsleep 8");
  const std::vector<std::string> options = {"--state-dir",     (dir.path() / "state").string(),
                                            "--settings-file", (dir.path() / "game.json").string(),
                                            "--apply-hook",    hook.string()};
  Tool a(options);
  Tool b(options);
  Console first{a, "first"};
  Console second{b, "second"};
  for (const char* action : kToApplyRow) first.act(action);
  const Json revision = first.menu["base_revision"];
  first.send("confirm");
  ASSERT_TRUE(test_support::eventually([&] { return shows(second.poll(), kApplying); },
                                       std::chrono::seconds(5)))
      << "the other console never saw the Apply under way: " << second.menu;
  // Both presses of Apply are answered within the console's 15 s: the second one at once.
  EXPECT_TRUE(
      shows(second.act("confirm"),
            "Another console's Apply is under way: choose Apply again when it has finished"));
  const Json moved = second.act("up");
  EXPECT_TRUE(shows(moved, kApplying)) << "answered while the hook still ran";
  EXPECT_EQ(moved["menu"]["selected"], 1) << "the event applied";
  const Json applied = first.answer();
  EXPECT_EQ(applied["error"], nullptr);
  EXPECT_EQ(applied["host"]["applied_revision"], revision);
  EXPECT_EQ(test_support::read_file(runs), "run\n") << "one hook at a time";
  EXPECT_EQ(second.poll()["error"], nullptr);
}

// A hook is done when it exits, even when it leaves a child behind that holds its output (a
// game server started in the background).
TEST(Protocol, AHookThatLeavesAChildBehindIsJudgedByItsOwnExit) {
  test_support::TempDir dir("gui-session-apply");
  const fs::path child = dir.path() / "child";
  const fs::path hook = test_support::write_script(
      dir.path(), "hook",
      "sleep 60 &\necho $! > " + test_support::shell_quote(child.string()) + "\necho started");
  Tool tool({"--state-dir", (dir.path() / "state").string(), "--settings-file",
             (dir.path() / "game.json").string(), "--apply-hook", hook.string()});
  Console console{tool, "apply"};
  const Json value = apply(console);
  EXPECT_EQ(value["error"], nullptr);
  EXPECT_EQ(value["host"]["applied_revision"], value["menu"]["base_revision"]);
  const pid_t left = std::stoi(test_support::read_file(child));
  EXPECT_EQ(::kill(left, 0), 0) << "the background child is the hook's business";
  if (left > 0) ::kill(left, SIGKILL);
}

// A tool killed while its hook runs: the state says the Apply did not finish, and nothing is
// reported applied.
TEST(Protocol, AToolKilledInTheMiddleOfAnApplyLeavesAStateThatSaysSo) {
  test_support::TempDir dir("gui-session-apply");
  const fs::path hook_pid = dir.path() / "hook-pid";
  const fs::path hook = test_support::write_script(
      dir.path(), "hook",
      "echo $$ > " + test_support::shell_quote(hook_pid.string()) + "\nexec sleep 60");
  const std::vector<std::string> options = {"--state-dir",     (dir.path() / "state").string(),
                                            "--settings-file", (dir.path() / "game.json").string(),
                                            "--apply-hook",    hook.string()};
  Tool watcher(options);
  Console other{watcher, "other"};
  const Json before = other.poll();
  {
    Tool doomed(options);
    Console console{doomed, "doomed"};
    for (const char* action : kToApplyRow) console.act(action);
    console.send("confirm");
    ASSERT_TRUE(test_support::eventually(
        [&] { return fs::exists(hook_pid) && shows(other.poll(), kApplying); },
        std::chrono::seconds(5)));
    ASSERT_GT(doomed.pid(), 0);
    ::kill(doomed.pid(), SIGKILL);
  }
  const Json after = other.poll();
  EXPECT_EQ(
      after["error"],
      "The last Apply did not finish (its gui-session ended while applying): choose Apply again");
  EXPECT_EQ(after["host"]["applied_revision"], before["host"]["applied_revision"])
      << "nothing reported applied";
  const pid_t hook_process = std::stoi(test_support::read_file(hook_pid));
  EXPECT_TRUE(test_support::eventually([&] { return ::kill(hook_process, 0) != 0; },
                                       std::chrono::seconds(5)))
      << "the hook outlived its tool";
}

// Files kept beside the state, each broken as a hand edit or an accident would break it: the
// request that reads it is still answered, the file is set aside for the operator, and the tool
// goes on.
TEST(Protocol, BrokenFilesBesideTheStateAreSetAsideAndTheToolGoesOn) {
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  const Json snapshot = {{"op", "snapshot"}};
  const Json report = {{"op", "ui_ready"}, {"instance", "c1"}, {"version", "v"}, {"page", "room"}};
  // Edits a valid stored state.
  auto state_with = [](std::function<void(Json&)> edit) {
    return [edit](const fs::path& path) {
      std::string text = test_support::read_file(path);
      Json state = Json::parse(text);
      edit(state);
      test_support::write_file(path, state.dump());
    };
  };
  auto text = [](std::string content) {
    return [content](const fs::path& path) { test_support::write_file(path, content); };
  };
  auto directory = [](const fs::path& path) {
    fs::remove(path);
    fs::create_directories(path / "inside");
  };
  const struct {
    const char* name;
    const char* file;
    std::function<void(const fs::path&)> break_it;
    Json request;
  } cases[] = {
      {"readiness reports: not JSON", "consoles.json", text("{\"c0\": {"), report},
      {"readiness reports: a list", "consoles.json", text("[1, 2]"), report},
      {"readiness reports: a report that is no object", "consoles.json", text(R"({"c0": 5})"),
       report},
      {"readiness reports: a report without its time", "consoles.json",
       text(R"({"c0": {"time": "noon"}})"), report},
      {"readiness reports: nested past any report", "consoles.json", text("{\"c0\":" + deep + "}"),
       report},
      {"readiness reports: a directory", "consoles.json", directory, report},
      {"state: not JSON", "session.json", text("{\"frames\": ["), snapshot},
      {"state: nested past any state", "session.json", text(deep), snapshot},
      {"state: a directory", "session.json", directory, snapshot},
      {"state: frames of another shape", "session.json",
       state_with([](Json& s) { s["frames"] = "room"; }), snapshot},
      {"state: a frame over a game that is not there", "session.json",
       state_with([](Json& s) { s["frames"][0]["entry"] = 7; }), snapshot},
      {"state: an editor key past the keyboard", "session.json", state_with([](Json& s) {
         s["editor"] = {{"field", 0},    {"text", "ab"}, {"start", 0},    {"end", 0},
                        {"revision", 1}, {"key", 99},    {"shift", false}};
       }),
       snapshot},
      {"state: a caret past the text", "session.json", state_with([](Json& s) {
         s["editor"] = {{"field", 0},    {"text", "ab"}, {"start", 9},    {"end", 9},
                        {"revision", 1}, {"key", 0},     {"shift", false}};
       }),
       snapshot},
      {"state: 40 games", "session.json", state_with([](Json& s) {
         s["rotation"] = Json::array();
         for (int i = 0; i < 40; ++i) s["rotation"].push_back({{"rule", 0}, {"map", 1}});
       }),
       snapshot},
  };
  for (const auto& c : cases) {
    test_support::TempDir dir("gui-session-broken");
    const fs::path state = dir.path() / "state";
    {
      Tool tool({"--state-dir", state.string()});  // a valid state and readiness file to break
      ASSERT_EQ(tool.request(snapshot)["ok"], true);
      ASSERT_EQ(tool.request(report)["ok"], true);
    }
    c.break_it(state / c.file);
    Tool tool({"--state-dir", state.string()});
    const Json answer = tool.request(c.request);
    EXPECT_EQ(answer["ok"], true) << c.name << ": " << answer;
    if (c.request == snapshot) {
      EXPECT_EQ(answer["value"]["page"], "room") << c.name;
    }
    EXPECT_TRUE(fs::exists(state / (std::string(c.file) + ".unreadable")))
        << c.name << ": not set aside";
    EXPECT_EQ(tool.request({{"op", "session"}})["ok"], true)
        << c.name << ": the tool did not go on";
    EXPECT_EQ(tool.request(report)["ok"], true) << c.name;
    EXPECT_TRUE(Json::parse(test_support::read_file(state / "consoles.json")).is_object())
        << c.name;
  }
}

// The game settings file's place taken by something Apply cannot replace: that Apply fails with
// the reason, applies nothing, and the tool goes on.
TEST(Protocol, AnApplyThatCannotWriteTheSettingsSaysWhy) {
  test_support::TempDir dir("gui-session-apply");
  const fs::path settings = dir.path() / "game.json";
  fs::create_directories(settings / "inside");
  Tool tool({"--state-dir", (dir.path() / "state").string(), "--settings-file", settings.string()});
  Console console{tool, "apply"};
  const Json value = apply(console);
  EXPECT_EQ(value["error"].get<std::string>().rfind("Cannot replace " + settings.string(), 0), 0u)
      << value;
  EXPECT_EQ(value["host"]["applied_revision"], 0);
  fs::remove_all(settings);
  EXPECT_EQ(apply(console)["error"], nullptr);
}

TEST(Protocol, OffersTheNewestValidRelease) {
  test_support::TempDir dir("gui-session-ui");
  const fs::path releases = dir.path() / "releases";
  fs::create_directories(releases);
  const Json older = uisync::make_bundle({{"index.html", "<p>one</p>"}});
  const Json newer = uisync::make_bundle({{"index.html", "<p>two</p>"}});
  test_support::write_file(releases / "a.json", common::compact_json(older));
  ::usleep(20'000);
  test_support::write_file(releases / "b.json", common::compact_json(newer));
  Json broken = newer;
  broken["version"] = std::string(64, '0');
  ::usleep(20'000);
  test_support::write_file(releases / "c.json", common::compact_json(broken));  // newest, refused
  test_support::write_file(releases / "notes.txt", "not a bundle");
  // Newer still, and not bundles at all: left out, named on standard error.
  test_support::write_file(releases / "d.json", "{\"version\":");
  test_support::write_file(releases / "e.json",
                           std::string(100'000, '[') + std::string(100'000, ']'));
  fs::create_directories(releases / "f.json");
  Tool tool({"--state-dir", dir.path().string(), "--releases", releases.string()});
  EXPECT_EQ(tool.request({{"op", "ui"}, {"known_version", ""}})["value"], newer);
  EXPECT_EQ(tool.request({{"op", "ui"}, {"known_version", newer["version"]}})["value"], nullptr);
  // The snapshot names the release offered, for operators' sweeps.
  EXPECT_EQ(tool.request({{"op", "snapshot"}})["value"]["ui_release"], newer["version"]);
  EXPECT_EQ(tool.request({{"op", "native_feed"}})["value"], nullptr);
}

TEST(Protocol, NativeFeedFromTheConfigurationFile) {
  test_support::TempDir dir("gui-session-config");
  test_support::write_file(dir.path() / "config.json",
                           Json({{"native_feed", "https://releases.example/feed.json"},
                                 {"state_dir", dir.path().string()}})
                               .dump());
  Tool tool({"--config", (dir.path() / "config.json").string()});
  EXPECT_EQ(tool.request({{"op", "native_feed"}})["value"],
            Json({{"endpoint", "https://releases.example/feed.json"}}));
}

}  // namespace
