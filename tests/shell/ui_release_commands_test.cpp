// The UI release commands as the page reaches them: through the dispatcher, on their threads,
// with events and the watchdog's reload going to the main window.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "shell/commands.hpp"
#include "tests/shell/harness.hpp"
#include "tests/uisync/pipe_link.hpp"
#include "uisync/bundle.hpp"

namespace shell {
namespace {

using common::Json;
using testing::Bridge;

// The delay is a parameter so that a test can see the watchdog act after 100 ms instead of waiting
// for kConfirmationDelay.
CommandTable ui_table(std::chrono::milliseconds watchdog_delay) {
  CommandTable table;
  register_ui_release_commands(table, watchdog_delay);
  return table;
}

// The alerts raised so far, once `count` have come (or a few seconds have passed).
std::vector<AlertKind> raised(testing::RecordingAlerts& alerts, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    {
      std::lock_guard lock(alerts.mutex_);
      if (alerts.raised.size() >= count || std::chrono::steady_clock::now() > deadline) {
        return alerts.raised;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(UiReleaseCommands, SyncAcceptsAndTheUnconfirmedPageIsReloadedAfterRollBack) {
  auto alerts = std::make_shared<testing::RecordingAlerts>();
  Bridge bridge(ui_table(std::chrono::milliseconds(100)), AppState::create(), nullptr, alerts);
  const Json bundle = uisync::make_bundle({{"index.html", "<p>new</p>"}});
  ASSERT_TRUE(bridge.state().link->install(std::make_unique<uisync_test::PipeLink>(
      [&](const Json&) { return uisync_test::ok_line(bundle); })));

  EXPECT_EQ(bridge.call("sync_ui"), Json(true));
  {
    std::lock_guard lock(bridge.window().mutex_);
    ASSERT_EQ(bridge.window().events.size(), 1u);
    EXPECT_EQ(bridge.window().events[0],
              (std::pair<std::string, Json>{"update-progress", {{"phase", "idle"}}}));
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    {
      std::lock_guard lock(bridge.window().mutex_);
      if (!bridge.window().scripts.empty()) {
        EXPECT_EQ(bridge.window().scripts, std::vector<std::string>{"location.reload()"});
        break;
      }
    }
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the watchdog never reloaded";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(raised(*alerts, 1), std::vector<AlertKind>{AlertKind::kUiRolledBack});
  // Rolled back: the same bundle is refused from now on.
  EXPECT_EQ(bridge.call("sync_ui"), Json(false));
}

// The new page's resume is what makes the release the console's: that, and only that, is told.
TEST(UiReleaseCommands, AConfirmedReleaseIsAnnouncedOnce) {
  auto alerts = std::make_shared<testing::RecordingAlerts>();
  Bridge bridge(ui_table(uisync::kConfirmationDelay), AppState::create(), nullptr, alerts);
  EXPECT_EQ(bridge.call("resume"), Json(nullptr));
  EXPECT_EQ(raised(*alerts, 0), std::vector<AlertKind>{});

  const Json bundle = uisync::make_bundle({{"index.html", "<p>new</p>"}});
  ASSERT_TRUE(bridge.state().link->install(std::make_unique<uisync_test::PipeLink>(
      [&](const Json&) { return uisync_test::ok_line(bundle); })));
  EXPECT_EQ(bridge.call("sync_ui"), Json(true));
  EXPECT_EQ(raised(*alerts, 0), std::vector<AlertKind>{});  // not before its page came up
  EXPECT_EQ(bridge.call("resume"), Json(nullptr));
  EXPECT_EQ(bridge.call("resume"), Json(nullptr));
  EXPECT_EQ(raised(*alerts, 0), std::vector<AlertKind>{AlertKind::kUiAccepted});
}

TEST(UiReleaseCommands, HandoffAndResumeCarryTheDraft) {
  Bridge bridge(ui_table(uisync::kConfirmationDelay));
  // Tests whether the call succeeded, not the JSON value, so a null answer would count as true
  // here.
  EXPECT_FALSE(bridge.call("handoff"));  // "draft" is required
  EXPECT_EQ(bridge.call("handoff", {{"draft", {{"instance", "a1"}}}}), Json(nullptr));
  // A refused draft must not displace the one already held: resume still returns "a1" below.
  EXPECT_EQ(bridge.call("handoff", {{"draft", std::string(8'191, 'x')}}),
            common::Result<Json>(common::fail("Draft exceeds bound")));
  EXPECT_EQ(bridge.call("resume"), Json({{"instance", "a1"}}));
  // The first resume took the draft away, so there is nothing left to return.
  EXPECT_EQ(bridge.call("resume"), Json(nullptr));
  EXPECT_EQ(bridge.call("sync_ui"), common::Result<Json>(common::fail("Not connected")));
}

}  // namespace
}  // namespace shell
