// The real window under X: the test program (the console's own code with a test page) runs as
// a child; its page reports through the bridge, and xdotool and xwininfo look at the window.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/json.hpp"
#include "shell/config.hpp"
#include "shell/dispatch.hpp"
#include "shell/render_device.hpp"
#include "tools/local_sshd/process.hpp"
#include "tools/local_sshd/ssh_server.hpp"

namespace {

using common::Json;
using namespace std::chrono_literals;

// Returns what a shell command prints, without trailing newlines. A command that cannot be started
// gives an empty string, and the exit status is dropped, so a caller that needs it must have the
// shell print it.
std::string run(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    pclose(pipe);
  }
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

// The test program with its standard output on a pipe; killed when the test ends.
class App {
 public:
  // `environment`: extra NAME=value entries for the program.
  explicit App(std::vector<std::string> environment = {})
      : app_({WINDOW_APP},
             {.input = test_support::Stream::kInherit, .environment = std::move(environment)}) {}

  // Report lines by case until "done" or the time limit.
  std::map<std::string, Json> reports(std::chrono::seconds limit) {
    // Reports are keyed by case, so a later report of the same case replaces the earlier one.
    std::map<std::string, Json> seen;
    std::string buffer;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!seen.contains("done")) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      // Must come before poll, which takes a negative timeout as no limit at all.
      if (left <= 0ms) break;
      pollfd ready{.fd = app_.output(), .events = POLLIN, .revents = 0};
      if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
      char chunk[4096];
      const ssize_t n = read(app_.output(), chunk, sizeof chunk);
      // Zero means that the program closed its output. What has arrived so far is still returned,
      // so callers check for the cases they need.
      if (n <= 0) break;
      buffer.append(chunk, static_cast<std::size_t>(n));
      // One read may bring several lines or stop in the middle of one; the unfinished rest stays
      // in buffer for the next read.
      for (auto end = buffer.find('\n'); end != std::string::npos; end = buffer.find('\n')) {
        // With false as the third argument bad JSON gives a discarded value instead of an
        // exception, and the is_object check then skips that line.
        Json line = Json::parse(buffer.substr(0, end), nullptr, false);
        buffer.erase(0, end + 1);
        if (line.is_object() && line.contains("case")) seen[line["case"]] = line;
      }
    }
    return seen;
  }

  pid_t pid() const { return app_.pid(); }

  // Waits until the program has ended; whether it did within the time limit.
  bool ended_within(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The state is looked at before the first sleep, so even a limit of zero checks once.
    do {
      if (app_.exited()) return true;
      std::this_thread::sleep_for(5ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }

 private:
  test_support::Child app_;
};

// One run of the program serves the whole suite: the tests compare the reports gathered at the
// start, and some also look at the window, which stays open until the suite ends.
class Window : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    app_ = new App();
    // Blocks until the page reports "done" or a minute has passed; a timeout shows up in the first
    // test's check for "done".
    reports_ = new std::map<std::string, Json>(app_->reports(60s));
  }
  static void TearDownTestSuite() {
    delete app_;
    delete reports_;
  }
  static const Json& report(const std::string& name) {
    // Static because a reference to it is returned. It has no "case", so in the table of
    // rejections an unreported case fails the comparison under its own name.
    static const Json missing = {{"missing", true}};
    const auto found = reports_->find(name);
    return found == reports_->end() ? missing : found->second;
  }
  static std::string window_id() {
    // The title is part of the search, so the window is found only once the page has set it.
    // Several matches are cut to one id, and no match gives an empty string.
    return run("xdotool search --all --pid " + std::to_string(app_->pid()) +
               " --name 'bridge test done' | head -n 1");
  }

  static inline App* app_ = nullptr;
  static inline std::map<std::string, Json>* reports_ = nullptr;
};

TEST_F(Window, CommandsResolveAndEveryKindOfRejectionTextReachesThePageUnchanged) {
  ASSERT_TRUE(reports_->contains("done")) << "the page did not finish";
  EXPECT_FALSE(reports_->contains("page-error")) << report("page-error");
  const std::pair<std::string, Json> cases[] = {
      {"resolve",
       {{"value", {{"backend", "web"}, {"connected", false}, {"buttons", Json::array()}}}}},
      {"argument-error",
       {{"error", "invalid args `mode` for command `controller_state`: expected a string"}}},
      {"unknown-command", {{"error", "unknown command `no_such_command`"}}},
      {"malformed", {{"error", shell::kMalformedMessage}}},
      {"not-a-string", {{"error", shell::kMalformedMessage}}},
      {"not-connected", {{"error", "Not connected"}}},
      {"body-threw", {{"error", "the body gave up"}}},
      {"disconnect", {{"value", nullptr}}},
  };
  for (const auto& [name, observed] : cases) {
    // The page's report carries its case name, so it is added here and whole objects are compared:
    // an "error" where a "value" was due fails too.
    Json expected = observed;
    expected["case"] = name;
    EXPECT_EQ(report(name), expected) << name;
  }
}

TEST_F(Window, AnEventFromAWorkerReachesThePageListener) {
  // These characters are easily damaged on the way into a script: quotes, a closing script tag, a
  // letter outside ASCII, and U+2028, which older JavaScript took for a line end inside strings.
  const Json payload = {{"text", "line\u2028break </script> \"quoted\" \u00e9"},
                        {"list", {1, 2.5, nullptr, true}}};
  // An array of exactly one entry, so an event delivered twice would fail as well.
  EXPECT_EQ(report("event")["value"],
            Json::array({{{"name", "test-event"}, {"payload", payload}}}));
}

TEST_F(Window, ThePolicyIsInForce) {
  EXPECT_EQ(report("inline-script")["value"], false);
  EXPECT_EQ(report("eval")["value"], false);
  EXPECT_EQ(report("fetch")["value"], false);
  EXPECT_EQ(report("violations")["value"], Json::array({"connect-src", "frame-src", "script-src"}));
}

TEST_F(Window, ForeignFramesNavigationAndNewWindowsAreRefused) {
  EXPECT_FALSE(reports_->contains("frame-call"));
  EXPECT_FALSE(reports_->contains("escaped"));
  EXPECT_EQ(report("window-open")["value"], true);
  // The start address, which tells a page painted without a GPU so.
  EXPECT_EQ(report("still-here")["value"],
            shell::start_uri(shell::SceneMode::kAuto, shell::has_gpu_render_node()));
}

// The title comes from the synced page while the image keeps its built-in size of 3x2, so one page
// mixes both sources.
TEST_F(Window, ASyncedReleaseReplacesTheShellAndLeavesOtherFilesBuiltIn) {
  EXPECT_EQ(report("synced-page")["value"], (Json{{"title", "synced test page"},
                                                  {"contentType", "text/html"},
                                                  {"inlineScriptRan", false},
                                                  {"builtinImage", "3x2"}}));
}

TEST_F(Window, TitleFollowsThePageAndTheWindowKeepsItsMinimumSize) {
  const std::string id = window_id();
  ASSERT_FALSE(id.empty()) << "no window titled by the page";
  // Asks for far less than the minimum. xdotool does not wait for the new size here, hence the
  // pause before measuring.
  run("xdotool windowsize " + id + " 300 200");
  std::this_thread::sleep_for(1s);
  const std::string size =
      run("xwininfo -id " + id + " | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w \"x\" h}'");
  // The size arrives as text such as "760x580"; without an "x" the numbers below could not be cut
  // out.
  const auto x = size.find('x');
  ASSERT_NE(x, std::string::npos) << size;
  // Only a lower bound is checked, so a window larger than the minimum also passes.
  EXPECT_GE(std::stoi(size.substr(0, x)), 760) << size;
  EXPECT_GE(std::stoi(size.substr(x + 1)), 580) << size;
}

TEST(Exit, ClosingTheWindowEndsTheProcessAtOnceWhileTheLinksServerIsSilent) {
  using test_support::SshServer;
  if (auto why = SshServer::unavailable_reason(); !why.empty()) GTEST_SKIP() << why;
  SshServer server;
  server.set_tool(test_support::write_echo_tool(server.dir()).string());
  const Json endpoint = {{"host", "127.0.0.1"},
                         {"port", server.port()},
                         {"username", "kollum"},
                         {"fingerprint", server.fingerprint(test_support::HostKeyType::kEd25519)},
                         {"password", ""},
                         {"key_path", server.client_key().string()}};
  App app({"CONSOLE_TEST_ENDPOINT=" + endpoint.dump()});
  const auto reports = app.reports(60s);
  ASSERT_TRUE(reports.contains("connected")) << server.log();
  ASSERT_EQ(reports.at("connected")["value"], (Json{{"op", "snapshot"}}))
      << reports.at("connected") << server.log();
  const std::string id = run("xdotool search --all --pid " + std::to_string(app.pid()) +
                             " --name 'bridge test' | head -n 1");
  ASSERT_FALSE(id.empty());

  // The server keeps the connection open and answers nothing, so a polite close of the link
  // would wait out the 10 s SSH timeouts.
  test_support::Silenced silenced(server.pid());
  ASSERT_FALSE(silenced.stopped().empty());
  run("xdotool windowclose " + id);
  EXPECT_TRUE(app.ended_within(1s))
      << "the process was still there a second after its window closed";
}

TEST(Start, WithoutADisplayTheProgramEndsWithTheStartFailureMessage) {
  const std::string output =
      run("env -u DISPLAY -u WAYLAND_DISPLAY " CONSOLE_PROGRAM " 2>&1; echo \"exit=$?\"");
  EXPECT_TRUE(output.starts_with("Unable to run Derevir Adavedu: ")) << output;
  EXPECT_TRUE(output.ends_with("exit=1")) << output;
}

}  // namespace
