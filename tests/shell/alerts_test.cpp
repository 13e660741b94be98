// The desktop notifications without a desktop: which alerts the gate lets through and when,
// their texts, the host's words they may carry, and the notify command as the page reaches it.
#include "shell/alerts.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/alert_desk.hpp"
#include "shell/commands.hpp"
#include "tests/shell/harness.hpp"
#include "tests/uisync/pipe_link.hpp"

namespace shell {
namespace {

using common::Json;
using namespace std::chrono_literals;
using Clock = AlertGate::Clock;
using Verdict = AlertGate::Verdict;

// The AlertGate tests hand the gate each moment as an argument, written as this fixed point plus
// an offset, so a minute can pass without any sleeping.
const Clock::time_point kStart{};

// The minute is counted for each kind on its own: two different kinds offered at the same moment
// both show, and only the repeats of kSettingsApplied are held.
TEST(AlertGate, EachKindAtMostOnceAMinuteTheLatestHeldTillThen) {
  AlertGate gate(NotifyLevel::kAll);
  EXPECT_EQ(gate.offer(AlertKind::kLinkLost, false, kStart), Verdict::kShow);
  EXPECT_EQ(gate.offer(AlertKind::kSettingsApplied, false, kStart), Verdict::kShow);
  EXPECT_EQ(gate.offer(AlertKind::kSettingsApplied, false, kStart + 10s), Verdict::kHeld);
  EXPECT_EQ(gate.offer(AlertKind::kSettingsApplied, false, kStart + 20s), Verdict::kHeld);
  // The due time runs from the alert that was shown at 0 s. The repeats at 10 s and 20 s do not
  // push it back to 70 s or 80 s.
  EXPECT_EQ(gate.next_due(), kStart + 60s);
  EXPECT_EQ(gate.take_due(false, kStart + 59s), std::vector<AlertKind>{});
  // The two asked for within the minute come as one, when the minute is over.
  EXPECT_EQ(gate.take_due(false, kStart + 60s), std::vector{AlertKind::kSettingsApplied});
  EXPECT_EQ(gate.next_due(), std::nullopt);
  // An alert released by take_due counts as shown and starts a new minute. It went out at 60 s, so
  // an offer at 100 s is only 40 s later and is held.
  EXPECT_EQ(gate.offer(AlertKind::kSettingsApplied, false, kStart + 100s), Verdict::kHeld);
  // 130 s is 70 s after the last one shown, so this offer shows at once. It also replaces the one
  // held since 100 s, which nobody had taken, so the take at 200 s finds nothing.
  EXPECT_EQ(gate.offer(AlertKind::kSettingsApplied, false, kStart + 130s), Verdict::kShow);
  EXPECT_EQ(gate.take_due(false, kStart + 200s), std::vector<AlertKind>{});
}

// Link lost and link back share a topic but not a minute: kLinkBack shows at 1 s although
// kLinkLost was shown at 0 s. What they share is the held place, where the newer one pushes out
// the older.
TEST(AlertGate, ANewerAlertOfTheTopicDropsTheHeldOne) {
  AlertGate gate(NotifyLevel::kAll);
  EXPECT_EQ(gate.offer(AlertKind::kLinkLost, false, kStart), Verdict::kShow);
  EXPECT_EQ(gate.offer(AlertKind::kLinkBack, false, kStart + 1s), Verdict::kShow);
  EXPECT_EQ(gate.offer(AlertKind::kLinkLost, false, kStart + 2s), Verdict::kHeld);
  // Back again before the lost one could be shown: it would be out of date by then.
  EXPECT_EQ(gate.offer(AlertKind::kLinkBack, false, kStart + 3s), Verdict::kHeld);
  // kLinkBack was last shown at 1 s and so is due at 61 s. The held kLinkLost would have been due
  // at 60 s, so it would turn up in this result too if it had not been dropped.
  EXPECT_EQ(gate.take_due(false, kStart + 61s), std::vector{AlertKind::kLinkBack});
  EXPECT_EQ(gate.next_due(), std::nullopt);
}

TEST(AlertGate, WhileFocusedOnlyAStopOfTheServer) {
  AlertGate gate(NotifyLevel::kAll);
  for (const AlertKind kind : {AlertKind::kServerStarted, AlertKind::kSettingsApplied,
                               AlertKind::kApplyFailed, AlertKind::kLinkLost, AlertKind::kLinkBack,
                               AlertKind::kUiAccepted, AlertKind::kUiRolledBack}) {
    // A dropped alert is not held and does not start its kind's minute: kLinkLost is dropped here
    // at kStart, yet the same kind offered below at kStart without focus still shows.
    EXPECT_EQ(gate.offer(kind, true, kStart), Verdict::kDropped) << static_cast<int>(kind);
  }
  EXPECT_EQ(gate.offer(AlertKind::kServerStopped, true, kStart), Verdict::kShow);
  EXPECT_EQ(gate.offer(AlertKind::kServerStopped, true, kStart + 5s), Verdict::kHeld);
  // A held alert that the operator can see by now in the window is dropped; a stop is not.
  EXPECT_EQ(gate.offer(AlertKind::kLinkLost, false, kStart), Verdict::kShow);
  EXPECT_EQ(gate.offer(AlertKind::kLinkLost, false, kStart + 5s), Verdict::kHeld);
  // Both kinds were shown at kStart, so both are due at 60 s. Focus is judged at the moment of the
  // take: the link alert was held while the window was unfocused and is still discarded now, and
  // the empty next_due shows that it is not kept for later.
  EXPECT_EQ(gate.take_due(true, kStart + 60s), std::vector{AlertKind::kServerStopped});
  EXPECT_EQ(gate.next_due(), std::nullopt);
}

TEST(AlertGate, TheLevelChoosesTheKinds) {
  struct Case {
    NotifyLevel level;
    std::vector<AlertKind> shown;
  };
  const Case cases[] = {
      {NotifyLevel::kAll,
       {AlertKind::kServerStopped, AlertKind::kServerStarted, AlertKind::kSettingsApplied,
        AlertKind::kApplyFailed, AlertKind::kLinkLost, AlertKind::kLinkBack, AlertKind::kUiAccepted,
        AlertKind::kUiRolledBack}},
      {NotifyLevel::kStops, {AlertKind::kServerStopped}},
      {NotifyLevel::kNone, {}},
  };
  for (const auto& c : cases) {
    // A fresh gate for each level, since kinds shown under the one before would otherwise be held
    // for their minute.
    AlertGate gate(c.level);
    std::vector<AlertKind> shown;
    // The loop relies on the kinds being numbered from 0 without gaps and on kUiRolledBack being
    // the last; a kind added after it would go untested. The vectors compare in order, so the
    // expected kinds must be listed in enum order.
    for (int i = 0; i <= static_cast<int>(AlertKind::kUiRolledBack); ++i) {
      const auto kind = static_cast<AlertKind>(i);
      if (gate.offer(kind, false, kStart) == Verdict::kShow) shown.push_back(kind);
    }
    EXPECT_EQ(shown, c.shown) << static_cast<int>(c.level);
  }
}

TEST(AlertTexts, NameTheHostAndCarryOnlyTheReasonGiven) {
  for (int i = 0; i <= static_cast<int>(AlertKind::kUiRolledBack); ++i) {
    const AlertText text = alert_text(static_cast<AlertKind>(i), "game-b");
    EXPECT_NE(text.summary.find("game-b"), std::string::npos) << text.summary;
    EXPECT_NE(text.body.find("game-b"), std::string::npos) << text.body;
  }
  EXPECT_EQ(alert_text(AlertKind::kServerStopped, "game-b"),
            (AlertText{"Game server stopped on game-b", "The game server on game-b has stopped."}));
  // A reason follows the sentence after a colon and ends the body as it stands; without one the
  // sentence closes with a full stop.
  EXPECT_EQ(alert_text(AlertKind::kApplyFailed, "game-b", "Apply hook failed: disk full").body,
            "The settings could not be applied on game-b: Apply hook failed: disk full");
  EXPECT_EQ(alert_text(AlertKind::kApplyFailed, "game-b").body,
            "The settings could not be applied on game-b.");
}

TEST(AlertTexts, TheHostsReasonIsItsFirstLineWithoutHiddenCharacters) {
  // Each pair is the host's text and what may be shown of it. Empty lines at the start are
  // skipped, and U+2028 ends a line as \n does. Only the control character of an escape sequence
  // goes, so its printable rest "[31m" stays. Invalid bytes vanish but the spaces around them
  // remain, except at the end. A text over the limit is cut to kMaxReasonChars - 1 characters plus
  // the ellipsis, so the result is exactly the limit long; a text of just that length is left
  // alone.
  const std::pair<std::string, std::string> cases[] = {
      {"Apply hook failed: disk full", "Apply hook failed: disk full"},
      {"\n\r\nApply hook failed: one\nsecond line", "Apply hook failed: one"},
      {"ends here\u2028not here", "ends here"},
      {"bell\a esc\x1b[31m red", "bell esc[31m red"},
      {"\u202Eevil\u202C \u2066isolated\u2069 \u200Bzero", "evil isolated zero"},
      {"bad \xff\xfe bytes \xc3", "bad  bytes"},
      {"Überlauf: Größe", "Überlauf: Größe"},
      {"", ""},
      {std::string(200, 'x'), std::string(kMaxReasonChars - 1, 'x') + "\u2026"},
      {std::string(kMaxReasonChars, 'y'), std::string(kMaxReasonChars, 'y')},
  };
  for (const auto& [from, shown] : cases) EXPECT_EQ(shown_reason(from), shown) << from;
}

TEST(AlertTexts, TheReasonComesFromTheNewestSessionResponseOnly) {
  CarriedApplyError carried;
  carried.carried({{"menu", Json::object()}, {"host", {{"running", true}}}, {"error", "a\nb"}});
  EXPECT_EQ(carried.reason(), "a");
  // Answers that are no session response say nothing about an Apply.
  carried.carried(nullptr);
  // An "error" field alone is not enough: without "menu" and "host" the value is not taken for a
  // session response, and the earlier reason stays.
  carried.carried({{"error", "forged"}});
  carried.carried("Apply hook failed: forged");
  EXPECT_EQ(carried.reason(), "a");
  // A real session response with a null error does count, and clears the reason.
  carried.carried({{"menu", Json::object()}, {"host", Json::object()}, {"error", nullptr}});
  EXPECT_EQ(carried.reason(), "");
}

// The desktop as the desk sees it: what it showed, the focus, and timers run by hand.
class RecordingDesktop final : public AlertDesktop {
 public:
  bool window_focused() override { return focused; }
  void show(AlertKind kind, const AlertText& text) override { shown.emplace_back(kind, text); }
  void call_after(std::chrono::milliseconds delay, std::function<void()> work) override {
    // The work is only stored. A test runs it by calling the stored function, after moving its own
    // clock, so the delay is something to check and not something to wait for.
    timers.emplace_back(delay, std::move(work));
  }
  bool focused = false;
  std::vector<std::pair<AlertKind, AlertText>> shown;
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers;
};

class InlineMainThread final : public MainThread {
 public:
  // Runs the work before post returns, so a test can look at the result straight after the call
  // that posted it.
  void post(std::move_only_function<void()> work) override { work(); }
};

TEST(AlertDesk, ShowsHeldAlertsWhenTheirTimeComesWithTheLatestReason) {
  auto desktop = std::make_shared<RecordingDesktop>();
  // The desk reads this variable through the lambda below, by reference, so adding to it moves the
  // desk's time.
  Clock::time_point now = kStart;
  auto desk =
      std::make_shared<AlertDesk>("game-b", NotifyLevel::kAll, std::make_shared<InlineMainThread>(),
                                  desktop, [&] { return now; });
  const auto session = [](const char* error) {
    return Json{{"menu", Json::object()}, {"host", Json::object()}, {"error", error}};
  };
  desk->carried(session("Apply hook failed: first"));
  desk->raise(AlertKind::kApplyFailed);
  ASSERT_EQ(desktop->shown.size(), 1u);
  EXPECT_EQ(desktop->shown[0].second.body,
            "The settings could not be applied on game-b: Apply hook failed: first");
  now += 20s;
  // The response is handed over before the alert is raised, because the text takes its reason from
  // the newest response carried so far.
  desk->carried(session("Apply hook failed: second"));
  desk->raise(AlertKind::kApplyFailed);
  EXPECT_EQ(desktop->shown.size(), 1u);
  ASSERT_EQ(desktop->timers.size(), 1u);
  // The first alert was shown at 0 s and this one was raised at 20 s, which leaves 40 s of the
  // minute.
  EXPECT_EQ(desktop->timers[0].first, 40s);
  now += 40s;
  // No alert is raised with this third response, yet its reason is the one shown: the text of a
  // held alert is made when it is shown, not when it is held.
  desk->carried(session("Apply hook failed: third"));
  desktop->timers[0].second();
  ASSERT_EQ(desktop->shown.size(), 2u);
  EXPECT_EQ(desktop->shown[1].second.body,
            "The settings could not be applied on game-b: Apply hook failed: third");
  EXPECT_EQ(desktop->timers.size(), 1u);  // nothing more is held
}

TEST(AlertDesk, AFocusedWindowHearsOnlyOfAStop) {
  auto desktop = std::make_shared<RecordingDesktop>();
  desktop->focused = true;
  // No clock is passed here: each kind is raised once, so no minute has to pass.
  auto desk = std::make_shared<AlertDesk>("game-b", NotifyLevel::kAll,
                                          std::make_shared<InlineMainThread>(), desktop);
  desk->raise(AlertKind::kServerStarted);
  desk->raise(AlertKind::kServerStopped);
  ASSERT_EQ(desktop->shown.size(), 1u);
  EXPECT_EQ(desktop->shown[0].first, AlertKind::kServerStopped);
}

TEST(NotifyCommand, TakesOnlyThePagesKindsByName) {
  auto alerts = std::make_shared<testing::RecordingAlerts>();
  testing::Bridge bridge(make_command_table("game-b"), AppState::create(), nullptr, alerts);
  for (const auto& [kind, name] : kPageAlertKinds) {
    // A JSON null is the command's successful answer, as opposed to the failed result compared
    // below.
    EXPECT_EQ(bridge.call("notify", {{"kind", name}}), Json(nullptr)) << name;
  }
  const auto refused = common::Result<Json>(common::fail("There is no notification of that kind"));
  // The words of a notification are not its kind's name.
  const char* const summary = "The game server on game-b has stopped.";
  // The first two are real kinds that the page may not raise. The others show that a name must
  // match exactly, in case and without extra spaces.
  for (const char* name :
       {"ui_accepted", "ui_rolled_back", "Server_stopped", "server_stopped ", "", summary}) {
    EXPECT_EQ(bridge.call("notify", {{"kind", name}}), refused) << name;
  }
  // A missing kind, a number and an object are refused as well; only the failure is checked here,
  // not its message.
  EXPECT_FALSE(bridge.call("notify"));
  EXPECT_FALSE(bridge.call("notify", {{"kind", 1}}));
  EXPECT_FALSE(bridge.call("notify", {{"kind", {{"summary", "words"}}}}));
  std::vector<AlertKind> expected;
  expected.reserve(kPageAlertKinds.size());
  for (const auto& [kind, name] : kPageAlertKinds) expected.push_back(kind);
  std::lock_guard lock(alerts->mutex_);
  // Comparing the whole list also proves that none of the refused calls raised an alert.
  EXPECT_EQ(alerts->raised, expected);
}

TEST(LinkCommands, RequestHandsWhatTheLinkCarriedToTheAlerts) {
  auto alerts = std::make_shared<testing::RecordingAlerts>();
  CommandTable table;
  // The connector given here always fails, so the only link this test can have is the one
  // installed by hand below.
  register_link_commands(table, [] {
    return common::Result<std::unique_ptr<control::Link>>(common::fail("no client in this test"));
  });
  testing::Bridge bridge(std::move(table), AppState::create(), nullptr, alerts);
  // This call fails for want of a link and must hand nothing to the alerts: the list checked at
  // the end holds only the later answer.
  EXPECT_FALSE(bridge.call("request", {{"value", {{"op", "session"}}}}));  // not connected
  const Json session = {{"menu", Json::object()}, {"host", {{"running", false}}}, {"error", "x"}};
  ASSERT_TRUE(bridge.state().link->install(std::make_unique<uisync_test::PipeLink>(
      [&](const Json&) { return uisync_test::ok_line(session); })));
  // The page gets the link's answer unchanged, and the alerts receive that same value.
  EXPECT_EQ(bridge.call("request", {{"value", {{"op", "session"}}}}), session);
  std::lock_guard lock(alerts->mutex_);
  EXPECT_EQ(alerts->carried_values, std::vector<Json>{session});
}

}  // namespace
}  // namespace shell
