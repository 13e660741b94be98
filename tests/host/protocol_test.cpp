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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/json.hpp"
#include "tests/support/process.hpp"
#include "tests/support/ssh_server.hpp"
#include "uisync/bundle.hpp"

namespace {

namespace fs = std::filesystem;
using common::Json;

// gui-session started with the given options (and NAME=value entries added to its
// environment), its standard input and output as pipes.
class Tool {
 public:
  explicit Tool(std::vector<std::string> args, std::vector<std::string> environment = {}) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      for (std::string& entry : environment) ::putenv(entry.data());
      args.insert(args.begin(), GUI_SESSION_FIXTURE);
      std::vector<char*> argv;
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~Tool() {
    close_input();
    ::close(from_);
    if (pid_ > 0) {  // never -1: kill(-1, …) would signal every process
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  void write(const std::string& bytes) {
    ASSERT_EQ(::write(to_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void close_input() {
    if (to_ >= 0) ::close(to_);
    to_ = -1;
  }
  // The next line, waiting at most 10 s for it; empty at end of output.
  std::string line() {
    while (true) {
      if (const auto lf = buffer_.find('\n'); lf != std::string::npos) {
        std::string line = buffer_.substr(0, lf);
        buffer_.erase(0, lf + 1);
        return line;
      }
      pollfd fd{from_, POLLIN, 0};
      if (::poll(&fd, 1, 10'000) <= 0) return "(no answer within 10 s)";
      char chunk[65536];
      const ssize_t n = ::read(from_, chunk, sizeof chunk);
      if (n <= 0) return {};
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  Json request(const Json& value) {
    write(common::compact_json(value) + "\n");
    return Json::parse(line());
  }
  int exit_code() {
    close_input();
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  std::string buffer_;
};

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
      {R"({"op":"ui_ready","instance":"c1","version":"v","page":"room"})", {{"ok", true}, {"value", nullptr}}},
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
  const Json poll = tool.request({{"op", "session"}});
  ASSERT_EQ(poll["ok"], true);
  const Json& menu = poll["value"]["menu"];
  EXPECT_EQ(menu["page"], "room");
  EXPECT_EQ(poll["value"]["host"], Json({{"running", false}, {"applied_revision", 0}}));
  const Json moved = tool.request({{"op", "session"},
                                   {"event", {{"action", "down"}, {"instance", "i"}, {"sequence", 1},
                                              {"context", menu["context"]}}}});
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
                                {"event", {{"action", "down"}, {"instance", "b"}, {"sequence", 1},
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
  test_support::write_file(broken, "{\n  \"state_dir\": \"/srv/state\"\n  \"releases_dir\": \"/srv\"\n}\n");
  // A program that a login user would like the tool to run for it.
  const fs::path planted = test_support::write_script(
      dir.path(), "planted", "touch " + test_support::shell_quote((dir.path() / "planted-ran").string()));
  const std::string state = (dir.path() / "state").string();
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> environment;
    std::string reason;
  } cases[] = {
      {{"--state-dir", state, "--content", (dir.path() / "missing.json").string()}, {}, "is missing"},
      {{"--state-dir", state, "--content", (dir.path() / "other.json").string()}, {},
       "has version 0ther, this gui-session was built for f1x7"},
      {{"--config", broken.string()}, {},
       "The configuration file " + broken.string() + " is not valid JSON: parse error at line 3, column 16: syntax error while parsing object - unexpected string literal; expected '}'"},
      {{"--state-dir", state, "--statedir", state}, {}, "Unknown option --statedir (see --help)"},
      {{"--state-dir", "state"}, {}, "Option --state-dir: \"state_dir\" must be an absolute path"},
      {{"--status-command", planted.string()}, {"SUDO_USER=yrn", "SUDO_UID=1001"},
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

// Walks a console to the settings page and presses Apply.
Json apply(Tool& tool) {
  Json menu = tool.request({{"op", "session"}})["value"]["menu"];
  static long long sequence = 100;  // one console: its sequence goes on across walks
  Json answer;
  for (const char* action : {"down", "down", "down", "down", "confirm", "down", "down", "confirm",
                             "down", "down", "confirm"}) {
    answer = tool.request({{"op", "session"},
                           {"event", {{"action", action}, {"instance", "apply"}, {"sequence", ++sequence},
                                      {"context", menu["context"]}}}});
    menu = answer["value"]["menu"];
  }
  return answer["value"];
}

TEST(Protocol, ApplyWritesTheSettingsAndRunsTheHook) {
  test_support::TempDir dir("gui-session-apply");
  const fs::path settings = dir.path() / "game.json";
  const fs::path flag = dir.path() / "fail";
  const fs::path hook = test_support::write_script(
      dir.path(), "hook",
      "test -e " + test_support::shell_quote(flag.string()) +
          " && { echo 'checking'; echo 'server refused the rotation' >&2; exit 3; }\n"
          "cp \"$1\" " + test_support::shell_quote((dir.path() / "seen.json").string()));
  Tool tool({"--state-dir", (dir.path() / "state").string(), "--settings-file", settings.string(),
             "--apply-hook", hook.string(), "--pid-file", (dir.path() / "pid").string()});
  test_support::write_file(dir.path() / "pid", std::to_string(::getpid()) + "\n");
  test_support::write_file(flag, "");
  Json value = apply(tool);
  EXPECT_EQ(value["error"], "Apply hook failed: server refused the rotation");
  EXPECT_EQ(value["host"]["applied_revision"], 0) << "a failed hook applies nothing";
  EXPECT_EQ(value["host"]["running"], true);
  EXPECT_TRUE(fs::exists(settings));
  fs::remove(flag);
  value = apply(tool);
  EXPECT_EQ(value["error"], nullptr);
  EXPECT_EQ(value["host"]["applied_revision"], value["menu"]["base_revision"]);
  const Json written = Json::parse(test_support::read_file(dir.path() / "seen.json"));
  EXPECT_EQ(written["name"], "Open Lobby");
  EXPECT_EQ(written["revision"], value["menu"]["base_revision"]);
  EXPECT_EQ(written["rotation"].size(), 1u);
  EXPECT_EQ(fs::status(settings).permissions() & fs::perms::others_read, fs::perms::none)
      << "the settings file holds the password";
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
  Tool tool({"--state-dir", dir.path().string(), "--releases", releases.string()});
  EXPECT_EQ(tool.request({{"op", "ui"}, {"known_version", ""}})["value"], newer);
  EXPECT_EQ(tool.request({{"op", "ui"}, {"known_version", newer["version"]}})["value"], nullptr);
  EXPECT_EQ(tool.request({{"op", "native_feed"}})["value"], nullptr);
}

TEST(Protocol, NativeFeedFromTheConfigurationFile) {
  test_support::TempDir dir("gui-session-config");
  test_support::write_file(dir.path() / "config.json",
                           Json({{"native_feed", "https://releases.example/feed.json"},
                                 {"state_dir", dir.path().string()}}).dump());
  Tool tool({"--config", (dir.path() / "config.json").string()});
  EXPECT_EQ(tool.request({{"op", "native_feed"}})["value"],
            Json({{"endpoint", "https://releases.example/feed.json"}}));
}

}  // namespace
