// The gui-session program over its pipes: one response line per request, in order, each
// written at once, until end of input; a clear error for every kind of bad line; the state
// directory, Apply with its hook, the game server's status and UI releases.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/json.hpp"
#include "host/engine/event.hpp"
#include "tests/host/tool_harness.hpp"
#include "tests/host/walk_harness.hpp"
#include "tools/local_sshd/process.hpp"
#include "tools/local_sshd/ssh_server.hpp"
#include "uisync/bundle.hpp"

namespace {

namespace fs = std::filesystem;
using common::Json;
using host_test::apply;
using host_test::Console;
using host_test::kToApplyRow;
using host_test::shows;
using host_test::Tool;

// Tests compare with the whole object, so an extra member in an error answer fails them too.
Json error(const std::string& text) { return {{"ok", false}, {"error", text}}; }

TEST(Protocol, OneAnswerPerLineInOrderUntilEndOfInput) {
  test_support::TempDir dir("gui-session-protocol");
  Tool tool({"--state-dir", (dir.path() / "state").string()});
  const std::string over_long = R"({"op":"session","x":")" + std::string(9000, 'a') + "\"}";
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
      {R"({"op":"ui_ready","instance":")" + std::string(host::kMaxNameBytes + 1, 'c') + "\"}",
       error("Readiness report has no instance")},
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

// Several tools on one state directory: one walks through every kind of screen, the others
// poll after each of its events and must see exactly the menu its answer showed, never a state
// they refuse and replace.
TEST(Protocol, ToolsOnOneStateSeeEveryStateAnotherToolStored) {
  test_support::TempDir dir("gui-session-walk");
  const std::vector<std::string> args = {"--state-dir", (dir.path() / "state").string()};
  Tool writer(args), first_reader(args), second_reader(args);
  auto menu_of = [](Json answer) {
    Json menu = answer["value"]["menu"];
    menu.erase("server_time");
    return menu;
  };
  std::set<std::string> pages;
  for (unsigned seed = 1; seed <= 6; ++seed) {
    Console console{writer, "walker-" + std::to_string(seed)};
    console.poll();
    host_test::SeededWalk walk(seed);
    for (int i = 0; i < 300; ++i) {
      Json fields = walk.next();
      const std::string action = fields["action"];
      fields.erase("action");
      const Json answer = console.act(action, fields);
      ASSERT_TRUE(answer.is_object()) << "seed " << seed << ", event " << i;
      Json seen = console.menu;
      seen.erase("server_time");
      pages.insert(seen["page"].get<std::string>());
      Tool& reader = i % 2 ? first_reader : second_reader;
      ASSERT_EQ(menu_of(reader.request({{"op", "session"}})), seen)
          << "seed " << seed << ", event " << i << " (" << action << ")";
    }
  }
  EXPECT_FALSE(fs::exists(dir.path() / "state" / "session.json.unreadable"));
  EXPECT_TRUE(pages.contains("catalog/rules") && pages.contains("catalog/actions"));
}

// sudo relays the login user's Ctrl+Z (and a background terminal's stops) to the tool: they do
// not stop it.
TEST(Protocol, TheTerminalsStopSignalsDoNotStopTheTool) {
  test_support::TempDir dir("gui-session-tstp");
  Tool tool({"--state-dir", (dir.path() / "state").string()});
  ASSERT_EQ(tool.request({{"op", "session"}})["ok"], true);
  for (const int stop : {SIGTSTP, SIGTTIN, SIGTTOU}) ASSERT_EQ(::kill(tool.pid(), stop), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_NE(test_support::process_state(tool.pid()), 'T');
  EXPECT_EQ(tool.request({{"op", "session"}})["ok"], true);
}

// A stored state that does not read (a hand edit, a disk fault) under a second console: both
// consoles go on from its last good copy, keep their draft and see why.
TEST(Protocol, AStateThatDoesNotReadGoesOnFromItsLastGoodCopy) {
  test_support::TempDir dir("gui-session-recover");
  const fs::path state = dir.path() / "state";
  Tool a({"--state-dir", state.string()}), b({"--state-dir", state.string()});
  Console one{a, "one"}, two{b, "two"};
  for (const char* key : {"down", "down", "confirm"}) one.act(key);  // condition 0 → 1
  ASSERT_EQ(two.poll()["menu"]["draft"]["condition"], 1);
  test_support::write_file(state / "session.json", "{\"frames\": [");
  for (Console* console : {&two, &one}) {
    const Json value = console->poll();
    EXPECT_EQ(value["menu"]["draft"]["condition"], 1) << console->instance << " lost the draft";
    EXPECT_NE(value["error"].get<std::string>().find("session.json.unreadable"), std::string::npos)
        << value["error"];
  }
  EXPECT_TRUE(fs::exists(state / "session.json.unreadable"));
  // The next change of the settings ends the notice.
  EXPECT_EQ(one.act("confirm")["error"], nullptr);
}

// A change that cannot be stored (here: no file may grow past 64 bytes) is answered with the
// state as it stands and the reason, not as a failed request.
TEST(Protocol, AChangeThatCannotBeStoredIsTheConsolesNotice) {
  test_support::TempDir dir("gui-session-full");
  const std::vector<std::string> args = {"--state-dir", (dir.path() / "state").string()};
  Tool first(args);
  ASSERT_EQ(first.request({{"op", "session"}})["ok"], true);
  Tool tool(args, {}, [] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{64, 64};
    ::setrlimit(RLIMIT_FSIZE, &small);
  });
  Console console{tool, "full"};
  console.poll();
  console.send("down");
  const Json answer = Json::parse(tool.line());
  EXPECT_EQ(answer["ok"], true) << answer;
  EXPECT_EQ(answer["value"]["menu"]["selected"], 0) << "nothing was stored";
  EXPECT_NE(answer["value"]["error"].get<std::string>().find("File too large"), std::string::npos)
      << answer["value"]["error"];
}

// A process stopped while it holds the state's lock (sudo relays the login user's Ctrl+Z to
// the tool) holds up nobody for longer than the lock's deadline: polls answer at once, events,
// readiness reports and restore within it, saying who holds the lock.
TEST(Protocol, AStoppedHolderOfTheLockFreezesNoOtherConsole) {
  test_support::TempDir dir("gui-session-stopped");
  const fs::path state = dir.path() / "state";
  const std::vector<std::string> args = {"--state-dir", state.string()};
  {
    Tool tool(args);
    Console console{tool, "applier"};
    ASSERT_EQ(apply(console)["error"], nullptr);  // history entry 1, for restore
  }
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    const int fd = ::open((state / "lock").c_str(), O_RDWR);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
    ::raise(SIGSTOP);
    ::_exit(0);
  }
  ASSERT_TRUE(test_support::eventually([&] { return test_support::process_state(holder) == 'T'; },
                                       std::chrono::seconds(5)));
  auto within_deadline = [](auto&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::steady_clock::now() - start < std::chrono::seconds(5);
  };
  Tool tool(args);
  Console console{tool, "other"};
  Json selected;
  EXPECT_TRUE(within_deadline([&] { selected = console.poll()["menu"]["selected"]; }));
  const std::string held = "locked by process " + std::to_string(holder);
  EXPECT_TRUE(within_deadline([&] {
    const Json value = console.act("up");
    EXPECT_NE(value["error"].get<std::string>().find(held + " ("), std::string::npos) << value;
    EXPECT_EQ(value["menu"]["selected"], selected) << "nothing was changed";
  }));
  // A readiness report that cannot be kept now is no failed request (the console would log in
  // again for it).
  EXPECT_TRUE(within_deadline([&] {
    EXPECT_EQ(tool.request({{"op", "ui_ready"}, {"instance", "other"}})["ok"], true);
  }));
  EXPECT_TRUE(within_deadline([&] {
    const auto restore = test_support::run_program(
        {HOST_TOOL_PROGRAM, "--state-dir", state.string(), "restore", "1"});
    EXPECT_EQ(restore.exit_code, 1);
    EXPECT_NE(restore.output.find(held), std::string::npos) << restore.output;
  }));
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  EXPECT_EQ(console.act("up")["menu"]["selected"], selected.get<int>() - 1)
      << "the console goes on";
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

// The hook (and the status command, run the same way) starts in / with a fixed environment
// and no descriptor but 0-2, whatever the tool's caller had.
TEST(Protocol, TheHookRunsInAKnownPlace) {
  test_support::TempDir dir("gui-session-hook-env");
  const fs::path seen = dir.path() / "seen";
  const fs::path hook = test_support::write_script(
      dir.path(), "hook",
      "{ pwd; env | sort; ls /proc/self/fd | sort -n | tr '\\n' ' '; echo; } > " +
          test_support::shell_quote(seen.string()));
  const fs::path planted = dir.path() / "planted";
  fs::create_directories(planted);
  Tool tool({"--state-dir", (dir.path() / "state").string(), "--settings-file",
             (dir.path() / "game.json").string(), "--apply-hook", hook.string()},
            {"KRB5CCNAME=FILE:/tmp/krb5cc_yrn", "LC_ALL=fr_FR.UTF-8", "PATH=" + planted.string()},
            [&] {
              if (::chdir(planted.c_str()) != 0) ::_exit(126);
              ::dup2(::open("/dev/null", O_RDONLY), 7);  // inherited, as sshd or sudo might
            });
  Console console{tool, "c"};
  ASSERT_EQ(apply(console)["error"], nullptr);
  const passwd* user = ::getpwuid(::geteuid());
  ASSERT_NE(user, nullptr);
  const std::string name = user->pw_name;
  EXPECT_EQ(test_support::read_file(seen),
            "/\nHOME=" + std::string(user->pw_dir) + "\nLANG=C.UTF-8\nLOGNAME=" + name +
                "\nPATH=/usr/local/bin:/usr/bin:/bin\nPWD=/\nUSER=" + name + "\n0 1 2 3 \n");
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
  auto state_with = [](const std::function<void(Json&)>& edit) {
    return [edit](const fs::path& path) {
      std::string text = test_support::read_file(path);
      Json state = Json::parse(text);
      edit(state);
      test_support::write_file(path, state.dump());
    };
  };
  auto text = [](const std::string& content) {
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

// Temporaries that killed writers left beside the state and beside the settings file are
// removed: when a tool opens the state, and at the next Apply.
TEST(Protocol, TemporariesOfKilledWritersAreRemoved) {
  test_support::TempDir dir("gui-session-litter");
  const fs::path state = dir.path() / "state", settings = dir.path() / "game.json";
  fs::create_directories(state);
  fs::permissions(state, fs::perms::owner_all, fs::perm_options::replace);
  const std::vector<fs::path> litter = {state / ".session.json.0123456789abcdef.tmp",
                                        state / ".history.json.00000000000000ff.tmp",
                                        state / ".consoles.json.fedcba9876543210.tmp",
                                        settings.parent_path() / ".game.json.0123456789abcdef.tmp"};
  for (const fs::path& path : litter) test_support::write_file(path, "{");
  const fs::path kept = state / ".session.json.notours.tmp";  // not a name the tool makes
  test_support::write_file(kept, "");
  Tool tool({"--state-dir", state.string(), "--settings-file", settings.string()});
  Console console{tool, "c"};
  ASSERT_EQ(apply(console)["error"], nullptr);
  for (const fs::path& path : litter) EXPECT_FALSE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::exists(kept));
}

// Presence is bounded and true: events of consoles that never reported leave no file, status
// lists every console that reported (more than any former bound of 16) with its own last
// request, and neither a report out of bounds nor one broken by hand drops the others.
TEST(Protocol, StatusListsEveryReportingConsoleWithItsOwnLastRequest) {
  test_support::TempDir dir("gui-session-presence");
  const fs::path state = dir.path() / "state";
  Tool tool({"--state-dir", state.string()});
  Console walker{tool, "walker"};
  walker.poll();
  for (int i = 0; i < 200; ++i) {  // every event under another instance, none reported
    walker.instance = "stranger-" + std::to_string(i);
    walker.act(i % 2 ? "up" : "down");
  }
  EXPECT_FALSE(fs::exists(state / "consoles.seen") && !fs::is_empty(state / "consoles.seen"))
      << "marks of consoles that never reported";
  constexpr int kConsoles = 50;
  const std::string deep = std::string(300, '[') + std::string(300, ']');
  for (int i = 0; i < kConsoles; ++i) {
    // Each on a tool of its own, as consoles are; the first one's layout nests far too deep.
    Tool own({"--state-dir", state.string()});
    const std::string report =
        R"({"op":"ui_ready","instance":"c)" + std::to_string(i) +
        R"(","version":"v","page":"room","input_mode":"pad","width":800,"height":600,"secret":"x","layout":)" +
        (i == 0 ? deep : R"({"rows":[]})") + "}";
    own.write(report + "\n");
    ASSERT_EQ(Json::parse(own.line())["ok"], true) << i;
  }
  // One report broken by hand: only it goes.
  Json consoles = Json::parse(test_support::read_file(state / "consoles.json"));
  consoles["broken"] = 5;
  test_support::write_file(state / "consoles.json", consoles.dump());
  Tool late({"--state-dir", state.string()});
  Console last{late, "c7"};
  ASSERT_EQ(late.request({{"op", "ui_ready"}, {"instance", "c7"}, {"page", "tdm"}})["ok"], true);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  last.act("down");  // c7's last request, a second after every other console's
  const auto out = test_support::run_program(
      {HOST_TOOL_PROGRAM, "status", "--json", "--state-dir", state.string()});
  ASSERT_EQ(out.exit_code, 0) << out.output;
  const Json listed = Json::parse(out.output)["consoles"];
  ASSERT_EQ(listed.size(), static_cast<std::size_t>(kConsoles)) << listed;
  EXPECT_EQ(listed[0]["instance"], "c7") << "the newest request first";
  EXPECT_EQ(listed[0]["page"], "tdm");
  const Json kept = Json::parse(test_support::read_file(state / "consoles.json"));
  EXPECT_FALSE(kept.contains("broken"));
  EXPECT_EQ(kept["c0"]["layout"], nullptr) << "the layout past its bound";
  EXPECT_FALSE(kept["c1"].contains("secret")) << "only the documented members";
  EXPECT_EQ(kept["c1"]["layout"], Json({{"rows", Json::array()}}));
  // Times in whole seconds, "2026-01-03T11:40:02Z": c7's is a second past every other's.
  for (const Json& console : listed) {
    if (console["instance"] != "c7") {
      EXPECT_LT(console["last_seen"].get<std::string>(), listed[0]["last_seen"].get<std::string>());
    }
  }
}

// The state directory is the tool's user's alone, reached without following links: a link in
// its place, one others may write to or another user's is refused with a clear text (and left
// as it was), and a link planted inside it leads nowhere.
TEST(Protocol, AStateDirectoryOthersControlIsRefused) {
  test_support::TempDir dir("gui-session-state-dir");
  const fs::path elsewhere = dir.path() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::permissions(elsewhere, static_cast<fs::perms>(0755));
  const std::string refused = "gui-session cannot start: The state directory ";
  const struct {
    const char* name;
    std::function<fs::path()> make;
    std::string says;
  } cases[] = {
      {"a link",
       [&] {
         fs::create_directory_symlink(elsewhere, dir.path() / "link");
         return dir.path() / "link";
       },
       "is not a directory (a link, or another file)"},
      {"others may write it",
       [&] {
         fs::create_directories(dir.path() / "open");
         fs::permissions(dir.path() / "open", static_cast<fs::perms>(0777));
         return dir.path() / "open";
       },
       "may be written by other users"},
      {"another user's",
       [&] {
         fs::create_directories(dir.path() / "theirs");
         fs::permissions(dir.path() / "theirs", static_cast<fs::perms>(0700));
         if (::geteuid() == 0 && ::chown((dir.path() / "theirs").c_str(), 65534, 65534) != 0)
           ADD_FAILURE() << "chown";
         return dir.path() / "theirs";
       },
       "belongs to "},
  };
  for (const auto& c : cases) {
    if (std::string(c.name) == "another user's" && ::geteuid() != 0) continue;  // needs chown
    const fs::path state = c.make();
    Tool tool({"--state-dir", state.string()});
    const Json answer = tool.request({{"op", "session"}});
    EXPECT_EQ(answer.value("error", "").rfind(refused + state.string() + " " + c.says, 0), 0u)
        << c.name << ": " << answer;
  }
  EXPECT_EQ(fs::status(elsewhere).permissions(), static_cast<fs::perms>(0755))
      << "the link's target was changed";
  EXPECT_TRUE(fs::is_empty(elsewhere));

  // consoles.seen a link to a directory with files: readiness reports leave them alone.
  const fs::path state = dir.path() / "state";
  {
    Tool tool({"--state-dir", state.string()});
    ASSERT_EQ(tool.request({{"op", "session"}})["ok"], true);
  }
  test_support::write_file(elsewhere / "precious", "kept");
  fs::create_directory_symlink(elsewhere, state / "consoles.seen");
  Tool tool({"--state-dir", state.string()});
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(tool.request({{"op", "ui_ready"}, {"instance", "c" + std::to_string(i)}})["ok"],
              true);
  }
  EXPECT_EQ(test_support::read_file(elsewhere / "precious"), "kept");
  EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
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
