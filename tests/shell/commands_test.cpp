/*
 * Exercises the link commands and the dispatcher inside the test process, without an ssh client. A
 * test fills a CommandTable, hands it to a Bridge, sends calls or raw messages and compares each
 * answer, a value or a failure text. The link commands share one slot in the Bridge's state, so
 * their order matters: auto_connect fills it, request uses it and disconnect empties it. Links
 * come from a starter the test supplies, and a link that is given up is destroyed a moment later
 * on another thread, so its counter is waited for. The dispatch tests add small commands of their
 * own for the main, worker and async threads.
 */
#include "shell/commands.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "shell/dispatch.hpp"
#include "tests/shell/harness.hpp"

namespace shell {
namespace {

using common::Json;
using testing::Bridge;

// auto_connect cannot start a real client here; these tests use tables without it or with a
// link that runs in-process (the real ssh replacement is in the sshd integration test).
CommandTable link_table(ClientLinkStarter starter = [] {
  // Without a starter of the test's own, auto_connect fails with this text and the slot stays
  // empty.
  return common::Result<std::unique_ptr<control::Link>>(common::fail("no client in this test"));
}) {
  CommandTable table;
  // The table takes the starter over and calls it at each later auto_connect, so anything a
  // starter captures by reference must outlive the Bridge.
  register_link_commands(table, std::move(starter));
  return table;
}

// An empty slot makes request fail, while disconnect succeeds with null however often it is
// called. The second request sends an explicit null: that counts as a given `value`, so the answer
// is again "Not connected" and not the error for a missing key.
TEST(LinkCommands, RequestWithoutALinkIsNotConnectedAlsoAfterDisconnect) {
  Bridge bridge(link_table());
  EXPECT_EQ(bridge.call("request", {{"value", {{"op", "session"}}}}),
            common::Result<Json>(common::fail("Not connected")));
  EXPECT_EQ(bridge.call("disconnect"), Json(nullptr));
  EXPECT_EQ(bridge.call("disconnect"), Json(nullptr));
  EXPECT_EQ(bridge.call("request", {{"value", nullptr}}),
            common::Result<Json>(common::fail("Not connected")));
}

// An exception that leaves with_lock while the slot is held marks the slot as unusable. From then
// on even disconnect fails, though on a merely empty slot it succeeds. The exception is caught
// here because the test needs its effect alone.
TEST(LinkCommands, PoisonedSlotRejectsRequestAndDisconnect) {
  Bridge bridge(link_table());
  try {
    (void)bridge.state().link->with_lock(
        [](auto&) -> common::Status { throw std::runtime_error("holder failed"); });
  } catch (const std::runtime_error&) {
  }
  const auto lock_failed = common::Result<Json>(common::fail("Connection lock failed"));
  EXPECT_EQ(bridge.call("request", {{"value", 1}}), lock_failed);
  EXPECT_EQ(bridge.call("disconnect"), lock_failed);
}

// The mode has no influence on the answer, not even when empty, but it must be present and a
// string, as the argument errors below show.
TEST(LinkCommands, ControllerStateIsTheWebBackendWhateverTheMode) {
  Bridge bridge(link_table());
  const Json web = {{"backend", "web"}, {"connected", false}, {"buttons", Json::array()}};
  for (const char* mode : {"auto", "xinput", "dinput", ""}) {
    EXPECT_EQ(bridge.call("controller_state", {{"mode", mode}}), web) << mode;
  }
}

// Whether the count reaches `wanted` within a few seconds: a link the slot gives up is discarded
// on a pool thread, a moment after the command has answered.
bool reaches(const std::atomic<int>& count, int wanted) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (count < wanted && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Equality, not "at least": a link counted as discarded twice would leave 2 where 1 is wanted
  // and fail the test.
  return count == wanted;
}

// A link that lives in this process, recording when it is discarded.
class InProcessLink final : public control::Link {
 public:
  // The counter is shared because the destructor may run on a pool thread; the link then still
  // holds a counter that exists, whatever has become of the test's own pointer.
  InProcessLink(common::Result<Json> answer, std::shared_ptr<std::atomic<int>> discarded)
      : answer_(std::move(answer)), discarded_(std::move(discarded)) {}
  ~InProcessLink() override { ++*discarded_; }
  // Whatever is asked, the link gives the one answer it was built with. So the snapshot of
  // auto_connect and a later request return the same value, and {"n": 1} or {"n": 3} tells which
  // link is in use.
  common::Result<Json> request(const Json&, const control::Progress&) override { return answer_; }

 private:
  common::Result<Json> answer_;
  std::shared_ptr<std::atomic<int>> discarded_;
};

TEST(LinkCommands, AutoConnectReplacesTheLinkOnlyOnceTheNewSnapshotAnswered) {
  auto first_gone = std::make_shared<std::atomic<int>>(0);
  auto failing_gone = std::make_shared<std::atomic<int>>(0);
  auto second_gone = std::make_shared<std::atomic<int>>(0);
  int starts = 0;
  // `starts` is declared before the Bridge and therefore outlives it, which the capture by
  // reference needs. A plain int is enough, since each call is answered before the next one
  // begins.
  Bridge bridge(link_table([&]() -> common::Result<std::unique_ptr<control::Link>> {
    ++starts;
    if (starts == 1) return std::make_unique<InProcessLink>(Json{{"n", 1}}, first_gone);
    // This start succeeds and it is the link's snapshot that fails; a start that fails itself is
    // the subject of the next test.
    if (starts == 2)
      return std::make_unique<InProcessLink>(common::fail("Timed out"), failing_gone);
    return std::make_unique<InProcessLink>(Json{{"n", 3}}, second_gone);
  }));

  EXPECT_EQ(bridge.call("auto_connect"), (Json{{"n", 1}}));
  // A failing snapshot discards only the new link; the old one stays in use.
  EXPECT_EQ(bridge.call("auto_connect"), common::Result<Json>(common::fail("Timed out")));
  EXPECT_TRUE(reaches(*failing_gone, 1));
  // Checked after the failing link is known to be gone, so a wrongly discarded first link has had
  // time to show.
  EXPECT_EQ(*first_gone, 0);
  EXPECT_EQ(bridge.call("request", {{"value", 0}}), (Json{{"n", 1}}));

  EXPECT_EQ(bridge.call("auto_connect"), (Json{{"n", 3}}));
  EXPECT_TRUE(reaches(*first_gone, 1));
  EXPECT_EQ(bridge.call("request", {{"value", 0}}), (Json{{"n", 3}}));
  EXPECT_EQ(bridge.call("disconnect"), Json(nullptr));
  EXPECT_TRUE(reaches(*second_gone, 1));
}

TEST(LinkCommands, AutoConnectPassesTheStartFailureThrough) {
  Bridge bridge(link_table());
  EXPECT_EQ(bridge.call("auto_connect"),
            common::Result<Json>(common::fail("no client in this test")));
}

// A table of argument declarations as other subsystems declare them (connect takes a nested
// record).
CommandTable checked_table(std::atomic<int>& bodies) {
  // `bodies` is held by reference and must outlive the table and its Bridge. The body reads the
  // nested port with at() and no check of its own, because the dispatcher has already matched the
  // arguments against the declaration.
  CommandTable table = link_table();
  table.add({
      .name = "connect_like",
      .runs_on = RunsOn::kBlockingWorker,
      .args = {{"endpoint",
                ArgType::kObject,
                {{"host", ArgType::kString}, {"port", ArgType::kUnsigned16}}}},
      .body = [&bodies](const Json& args, CommandContext&) -> common::Result<Json> {
        ++bodies;
        return args.at("endpoint").at("port");
      },
  });
  return table;
}

TEST(Dispatch, ArgumentAndMessageErrorsRejectBeforeTheBodyRuns) {
  std::atomic<int> bodies = 0;
  Bridge bridge(checked_table(bodies));
  // Leaving out `args` gives the same error as an empty object, and the misspelt "valeu" is
  // reported as the missing `value`. For a port, 65536 is one too many and 22.0 is refused
  // although its value is whole; 65535 is accepted further down. Messages without a string `cmd`
  // are malformed before any command is looked up.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"cmd":"controller_state","args":{"mode":5}})",
       "invalid args `mode` for command `controller_state`: expected a string"},
      {R"({"cmd":"controller_state","args":{}})",
       "invalid args `mode` for command `controller_state`: missing required key `mode`"},
      {R"({"cmd":"controller_state"})",
       "invalid args `mode` for command `controller_state`: missing required key `mode`"},
      {R"({"cmd":"controller_state","args":[1]})",
       "invalid args for command `controller_state`: expected an object of named arguments"},
      {R"({"cmd":"request","args":{"valeu":1}})",
       "invalid args `value` for command `request`: missing required key `value`"},
      {R"({"cmd":"connect_like","args":{"endpoint":"h:22"}})",
       "invalid args `endpoint` for command `connect_like`: expected an object"},
      {R"({"cmd":"connect_like","args":{"endpoint":{"host":"h"}}})",
       "invalid args `endpoint` for command `connect_like`: missing member `port`"},
      {R"({"cmd":"connect_like","args":{"endpoint":{"host":"h","port":65536}}})",
       "invalid args `endpoint` for command `connect_like`: member `port`: expected an unsigned "
       "16-bit integer"},
      {R"({"cmd":"connect_like","args":{"endpoint":{"host":"h","port":-1}}})",
       "invalid args `endpoint` for command `connect_like`: member `port`: expected an unsigned "
       "16-bit integer"},
      {R"({"cmd":"connect_like","args":{"endpoint":{"host":"h","port":22.0}}})",
       "invalid args `endpoint` for command `connect_like`: member `port`: expected an unsigned "
       "16-bit integer"},
      {R"({"cmd":"connect_like","args":{"endpoint":{"host":"h","port":"22"}}})",
       "invalid args `endpoint` for command `connect_like`: member `port`: expected an unsigned "
       "16-bit integer"},
      {R"({"cmd":"connect_like","args":{"endpoint":{"host":7,"port":22}}})",
       "invalid args `endpoint` for command `connect_like`: member `host`: expected a string"},
      {R"({"cmd":"no_such_command","args":{}})", "unknown command `no_such_command`"},
      {"not json", kMalformedMessage},
      {"[]", kMalformedMessage},
      {R"({"args":{}})", kMalformedMessage},
      {R"({"cmd":5})", kMalformedMessage},
  };
  for (const auto& [message, text] : cases) {
    EXPECT_EQ(bridge.send(message), common::Result<Json>(common::fail(text))) << message;
  }
  EXPECT_EQ(bodies, 0);
  EXPECT_EQ(bridge.call("connect_like", {{"endpoint", {{"host", "h"}, {"port", 65535}}}}),
            Json(65535));
  EXPECT_EQ(bodies, 1);
}

// One body as three commands without arguments, one on each kind of thread: `name` with the
// suffix _main, _worker or _async.
void add_on_every_thread(CommandTable& table, std::string_view name, const CommandBody& body) {
  for (const auto& [suffix, runs_on] :
       {std::pair{"_main", RunsOn::kMainThread}, std::pair{"_worker", RunsOn::kBlockingWorker},
        std::pair{"_async", RunsOn::kAsync}}) {
    table.add({.name = std::string(name) + suffix, .runs_on = runs_on, .args = {}, .body = body});
  }
}

// The text of what() becomes the failure, the same on the main thread, a worker and the async
// path.
TEST(Dispatch, AnEscapingExceptionRejectsWithItsDescriptionOnEveryThread) {
  CommandTable table;
  add_on_every_thread(table, "throws", [](const Json&, CommandContext&) -> common::Result<Json> {
    throw std::runtime_error("the body gave up");
  });
  Bridge bridge(std::move(table));
  for (const char* name : {"throws_main", "throws_worker", "throws_async"}) {
    EXPECT_EQ(bridge.call(name), common::Result<Json>(common::fail("the body gave up"))) << name;
  }
}

TEST(Dispatch, BlockingBodiesRunOffTheMainThreadAndOverlap) {
  // Two invocations that each wait for the other prove that they run at the same time.
  std::atomic<int> arrived = 0;
  CommandTable table;
  table.add({.name = "meet",
             .runs_on = RunsOn::kBlockingWorker,
             .args = {},
             .body = [&arrived, main = std::this_thread::get_id()](
                         const Json&, CommandContext& context) -> common::Result<Json> {
               // `main` was taken when the lambda was built, on the test's own thread, so a body
               // running there gives itself away.
               if (std::this_thread::get_id() == main) return common::fail("ran on main");
               ++arrived;
               const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
               // The first body waits at 1 until the second raises the count to 2, then both
               // answer 2. Run one after the other, the first would give up after 10 seconds and
               // answer 1. The deadline turns a would-be hang into a failed comparison.
               while (arrived < 2 && std::chrono::steady_clock::now() < deadline) {
                 std::this_thread::sleep_for(std::chrono::milliseconds(1));
               }
               context.window->emit("met", arrived.load());
               return Json(arrived.load());
             }});
  Bridge bridge(std::move(table));
  const std::string meet = R"({"cmd":"meet"})";
  EXPECT_EQ(bridge.send_all({meet, meet}), (std::vector<common::Result<Json>>{Json(2), Json(2)}));
  EXPECT_EQ(bridge.window().events.size(), 2u);
}

TEST(Dispatch, AnExitABodyAsksForComesAfterItsAnswerAndOnlyForThatInvocation) {
  CommandTable table;
  add_on_every_thread(table, "exit",
                      [](const Json&, CommandContext& context) -> common::Result<Json> {
                        context.exit_after_answer = true;
                        return Json("exiting");
                      });
  table.add(
      {.name = "stay",
       .runs_on = RunsOn::kMainThread,
       .args = {},
       .body = [](const Json&, CommandContext&) -> common::Result<Json> { return Json(nullptr); }});
  Bridge bridge(std::move(table));
  std::vector<std::string> expected;
  for (const char* name : {"exit_main", "exit_worker", "exit_async"}) {
    EXPECT_EQ(bridge.call(name), Json("exiting")) << name;
    // The flag is the invocation's own: a main-thread body must not leave it set in the
    // dispatcher's context, for this command and every later worker's copy.
    EXPECT_EQ(bridge.call("stay"), Json(nullptr)) << name;
    // Each round adds three entries: the exiting command's answer, its exit, and the answer of
    // "stay" with no exit behind it. The list is never cleared, so the second round compares six
    // entries and the third nine.
    expected.insert(expected.end(), {"answer", "exit", "answer"});
    std::lock_guard lock(bridge.window().mutex_);
    EXPECT_EQ(bridge.window().answers_and_exits, expected) << name;
  }
}

TEST(Dispatch, AResponderDroppedWithoutAnAnswerRejects) {
  std::optional<common::Result<Json>> answer;
  {
    // The scope ends without an answer, and the Responder's destructor then calls the callback
    // with kNoAnswer. `answer` starts empty, so a callback that never ran would also fail the
    // comparison.
    Responder responder([&](common::Result<Json> result) { answer = std::move(result); });
  }
  EXPECT_EQ(answer, common::Result<Json>(common::fail(kNoAnswer)));
}

TEST(Dispatch, WipeStringsZeroesEveryStringOfAValue) {
  Json args = {{"endpoint", {{"password", "hunter2"}, {"list", {"a", "bc"}}}}, {"n", 1}};
  // Works in place and at every depth, arrays included; keys, numbers and the structure stay as
  // they were.
  wipe_strings(args);
  EXPECT_EQ(args, (Json{{"endpoint", {{"password", ""}, {"list", {"", ""}}}}, {"n", 1}}));
}

TEST(CommandTable, ANameRegisteredTwiceIsAProgrammingError) {
  CommandTable table = link_table();
  // The names are already in the table from link_table. The null starter does not matter, as no
  // command is called here.
  EXPECT_THROW(register_link_commands(table, nullptr), std::logic_error);
}

}  // namespace
}  // namespace shell
