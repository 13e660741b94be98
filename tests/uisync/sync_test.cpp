/*
 * Drives uisync's release sync, rollback and draft handoff against a host scripted on a real
 * line-framed link. Most sync tests build a Console, set the host's next reply, call sync() and
 * then compare a copy of the release store, the recorded page events and the requests the host
 * received. The store moves between no release, an unconfirmed one and a confirmed one: a sync
 * takes a release, resume confirms it, and the watchdog rolls back one that was not confirmed. The
 * last tests cover the draft that a page hands over before a reload and takes back with resume,
 * including its size bound and what happens when a lock is poisoned.
 */
#include "uisync/sync.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>

#include "tests/uisync/pipe_link.hpp"
#include "uisync/bundle.hpp"

namespace {

using common::Json;
using uisync::FileMap;
using uisync_test::PipeLink;

// The two sets differ in the content of index.html, and A has one file more, so a leftover asset
// after a switch to B would show in a comparison of the file maps.
const FileMap kFilesA = {{"index.html", "<p>A</p>"}, {"assets/a.js", "1"}};
const FileMap kFilesB = {{"index.html", "<p>B</p>"}};
// These constants must stay in this order: objects in one file are initialised from top to bottom,
// and each step reads the one before (files, bundle, version).
const Json kBundleA = uisync::make_bundle(kFilesA);
const Json kBundleB = uisync::make_bundle(kFilesB);
const std::string kVersionA = kBundleA["version"];
const std::string kVersionB = kBundleB["version"];

// Leaves the guarded object poisoned by letting an exception escape from a callback that runs
// under its lock. It serves the release store and the handoff draft alike, since both offer
// with(callback, message).
template <class Guarded>
void poison(Guarded& guarded) {
  // The callback does nothing but throw, so its return type has to be written out for with() to
  // accept it.
  EXPECT_THROW((void)guarded.with([](auto&) -> common::Status { throw std::runtime_error("x"); },
                                  "poisoned"),
               std::runtime_error);
}

// The console's state, a scripted host on the link and a record of what the page was told.
class Console {
 public:
  // The scripted reply is read at the moment a request arrives, so a test can change it between
  // syncs without a new link.
  Console() {
    auto link = std::make_unique<PipeLink>([this](const Json&) {
      // This runs on the link's host thread while the test's thread waits for the reply. The lock
      // is still held when the hook runs, so a hook must not call Console methods that take
      // mutex_, such as host_replies or events; it would deadlock.
      std::lock_guard lock(mutex_);
      if (before_reply_) before_reply_();
      return reply_line_;
    });
    // The pointer is taken before the move, because the slot owns the link afterwards. requests()
    // may therefore be used only while the slot still holds that link.
    link_ = link.get();
    EXPECT_TRUE(slot.install(std::move(link)));
  }

  // Wraps the value in a successful response; host_answers sends a line as it stands, for error
  // replies and broken JSON. Such a line must bring its own line feed, or the reader would go on
  // waiting for the end of it.
  void host_replies(const Json& value) { host_answers(uisync_test::ok_line(value)); }
  void host_answers(std::string line) {
    std::lock_guard lock(mutex_);
    reply_line_ = std::move(line);
  }
  void before_reply(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    before_reply_ = std::move(fn);
  }

  // Replaces the real watchdog with a counter, so nothing rolls back behind the test's back. A
  // test that wants the start to fail sets watchdog_start_result first.
  common::Result<bool> sync() {
    return uisync::sync_ui(uisync_test::exchange_on(slot), *releases, emit(), [this] {
      ++watchdog_starts;
      return watchdog_start_result;
    });
  }

  // Also checks the event name, so the recorded list needs to hold only the payloads.
  uisync::EmitEvent emit() {
    return [this](std::string_view event, const Json& payload) {
      std::lock_guard lock(mutex_);
      EXPECT_EQ(event, "update-progress");
      events_.push_back(payload);
    };
  }

  std::vector<Json> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

  // Copies the whole state out under the store's lock. The result is dereferenced unchecked, so
  // this must not be called on a poisoned store.
  uisync::UiReleaseState store() {
    return *releases->with(
        [](uisync::UiReleaseState& s) -> common::Result<uisync::UiReleaseState> { return s; }, "");
  }

  std::vector<Json> requests() const { return link_->requests(); }

  control::LinkSlot slot;
  // Shared, because start_confirmation_watchdog is handed this pointer for work on another thread.
  std::shared_ptr<uisync::UiReleaseStore> releases = std::make_shared<uisync::UiReleaseStore>();
  uisync::HandoffDraft draft{Json(nullptr)};
  int watchdog_starts = 0;
  // A default Status means success.
  common::Status watchdog_start_result;

 private:
  PipeLink* link_ = nullptr;
  std::mutex mutex_;
  // Until a test says otherwise, the host offers nothing.
  std::string reply_line_ = uisync_test::ok_line(nullptr);
  std::function<void()> before_reply_;
  std::vector<Json> events_;
};

// The event that closes an exchange with the host, whether it succeeded or failed.
const Json kIdle = {{"phase", "idle"}};

// Runs each case on a fresh Console and checks the whole store after each step, so a wrong
// transition is reported at the step that made it.
TEST(SyncUi, StoreStateMachine) {
  enum Op { kSync, kResume, kWatchdog };
  struct Step {
    Op op;
    // Null for the other steps, which do not read it.
    const Json* offer;  // what the host sends for a sync
    bool answer;        // sync's answer; for the watchdog, whether it rolled back
    std::string version;
    bool unconfirmed;
  };
  // Turns an expected version into the files that must be stored with it. The empty version stands
  // for no release and is compared with an empty map.
  const std::map<std::string, const FileMap*> files_of = {
      {"", nullptr}, {kVersionA, &kFilesA}, {kVersionB, &kFilesB}};
  // A JSON null to send, as opposed to a null pointer: a sync step dereferences its offer.
  const Json null_offer = nullptr;
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"nothing offered", {{kSync, &null_offer, false, "", false}}},
      {"accept", {{kSync, &kBundleA, true, kVersionA, true}}},
      {"second sync while unconfirmed",
       {{kSync, &kBundleA, true, kVersionA, true}, {kSync, &kBundleB, false, kVersionA, true}}},
      {"resume confirms, then another release is taken",
       {{kSync, &kBundleA, true, kVersionA, true},
        {kResume, nullptr, false, kVersionA, false},
        {kSync, &kBundleB, true, kVersionB, true}}},
      {"watchdog rolls back; that version is refused, another accepted",
       {{kSync, &kBundleA, true, kVersionA, true},
        {kWatchdog, nullptr, true, "", false},
        {kSync, &kBundleA, false, "", false},
        {kSync, &kBundleB, true, kVersionB, true}}},
      {"watchdog restores the confirmed release before",
       {{kSync, &kBundleA, true, kVersionA, true},
        {kResume, nullptr, false, kVersionA, false},
        {kSync, &kBundleB, true, kVersionB, true},
        {kWatchdog, nullptr, true, kVersionA, false},
        {kSync, &kBundleB, false, kVersionA, false}}},
      {"watchdog after resume changes nothing",
       {{kSync, &kBundleA, true, kVersionA, true},
        {kResume, nullptr, false, kVersionA, false},
        {kWatchdog, nullptr, false, kVersionA, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Console console;
    int reloads = 0;
    int syncs = 0;
    int expected_watchdogs = 0;
    std::string rejected;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const Step& step = c.steps[i];
      // Taken before the step changes the store. It is the known_version a sync must send, the
      // previous_version after an accepted release and the rejected_version after a rollback.
      const std::string before = console.store().version;
      switch (step.op) {
        case kSync: {
          console.host_replies(*step.offer);
          auto answer = console.sync();
          ASSERT_TRUE(answer) << answer.error();
          EXPECT_EQ(*answer, step.answer);
          expected_watchdogs += step.answer ? 1 : 0;
          // The host is asked even when the answer is false, for example while an earlier release
          // is still unconfirmed.
          ASSERT_EQ(console.requests().size(), ++syncs);
          // After A is rolled back the next request carries an empty version, not A. The host may
          // thus offer A again, and the refusal has to come from the stored rejected_version.
          EXPECT_EQ(console.requests().back(), (Json{{"op", "ui"}, {"known_version", before}}));
          break;
        }
        case kResume:
          // No draft was handed over, so resume returns null; the step is there for its side
          // effect of confirming the release.
          EXPECT_EQ(uisync::resume(*console.releases, console.draft), Json(nullptr));
          break;
        case kWatchdog:
          // Called directly instead of through a timer, which keeps the table free of waiting.
          EXPECT_EQ(uisync::roll_back_unconfirmed(*console.releases, [&] { ++reloads; }),
                    step.answer);
          // Kept for the rest of the case: when B is accepted after A was rolled back, the store
          // must still name A as rejected.
          if (step.answer) rejected = before;
          break;
      }
      const auto store = console.store();
      EXPECT_EQ(store.version, step.version);
      EXPECT_EQ(store.unconfirmed, step.unconfirmed);
      EXPECT_EQ(store.rejected_version, rejected);
      const FileMap* files = files_of.at(step.version);
      EXPECT_EQ(store.files, files ? *files : FileMap{});
      // An accepted release must keep the one it replaces, files included, since that is what a
      // rollback restores.
      if (step.op == kSync && step.answer) {
        EXPECT_EQ(store.previous_version, before);
        const FileMap* previous = files_of.at(before);
        EXPECT_EQ(store.previous_files, previous ? *previous : FileMap{});
      }
      // The rollback uses up the saved release, so there is no second one to fall back to.
      if (step.op == kWatchdog && step.answer) {
        EXPECT_EQ(store.previous_version, "");
        EXPECT_TRUE(store.previous_files.empty());
      }
    }
    EXPECT_EQ(console.watchdog_starts, expected_watchdogs);
    int rollbacks = 0;
    for (const auto& step : c.steps) rollbacks += step.op == kWatchdog && step.answer;
    EXPECT_EQ(reloads, rollbacks);
  }
}

TEST(SyncUi, TheWatchdogRollsBackOnItsOwnThreadAndReloads) {
  Console console;
  std::mutex mutex;
  std::condition_variable reloaded;
  int reloads = 0;
  console.host_replies(kBundleA);
  auto answer = uisync::sync_ui(uisync_test::exchange_on(console.slot), *console.releases,
                                console.emit(), [&] {
                                  // Starts the real watchdog with a 50 ms limit. Nothing calls
                                  // resume here, so the release stays unconfirmed until the limit
                                  // passes.
                                  return uisync::start_confirmation_watchdog(
                                      console.releases,
                                      [&] {
                                        // The reload callback runs on the watchdog's thread, hence
                                        // the lock around the counter.
                                        std::lock_guard lock(mutex);
                                        ++reloads;
                                        reloaded.notify_all();
                                      },
                                      std::chrono::milliseconds(50));
                                });
  ASSERT_TRUE(answer) << answer.error();
  ASSERT_TRUE(*answer);
  {
    std::unique_lock lock(mutex);
    // The predicate covers a reload that came before the wait began. The 30 seconds are only a
    // ceiling for slow machines; the wait ends with the reload, and by then the store must already
    // be rolled back.
    ASSERT_TRUE(reloaded.wait_for(lock, std::chrono::seconds(30), [&] { return reloads > 0; }));
  }
  const auto store = console.store();
  EXPECT_EQ(store.version, "");
  EXPECT_EQ(store.rejected_version, kVersionA);
  EXPECT_FALSE(store.unconfirmed);
  EXPECT_TRUE(store.files.empty());
}

TEST(SyncUi, ReportsProgressWhileABundleArrives) {
  Console console;
  FileMap files = kFilesB;
  std::string big(300'000, '\0');
  // The bytes run through 0 to 250 in a scattered order (0, 138, 25, …), so a lost or shifted
  // piece would show when the files are compared at the end.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7919 % 251);
  files["game/big.png"] = big;
  console.host_replies(uisync::make_bundle(files));
  ASSERT_EQ(console.sync(), true);
  const auto events = console.events();
  // 300,000 bytes of base64 make a reply line of about 400,000 bytes: at most six steps of
  // 65,536 bytes, and at least five however the reads are cut.
  ASSERT_GE(events.size(), 6u);
  // Five or six download steps and the closing idle event make six or seven.
  ASSERT_LE(events.size(), 7u);
  std::uint64_t last = 0;
  for (std::size_t i = 0; i + 1 < events.size(); ++i) {
    ASSERT_EQ(events[i]["phase"], "downloading");
    EXPECT_EQ(events[i]["total"], nullptr);
    EXPECT_EQ(events[i].size(), 3u);
    const std::uint64_t received = events[i]["received"];
    // With last starting at 0, this also rules out a report before the first 65,536 bytes have
    // arrived.
    EXPECT_GE(received, last + 65'536);
    last = received;
  }
  EXPECT_EQ(events.back(), kIdle);
  EXPECT_EQ(console.store().files, files);
}

// A link whose reader outlives the request: it keeps the progress callback after giving up, as
// a client link's worker does when the requester's wait for a reply runs out.
class AbandoningLink final : public control::Link {
 public:
  common::Result<Json> request(const Json&, const control::Progress& progress) override {
    // Copies the callback without calling it, so the test can call it after the request has
    // failed.
    kept = progress;
    return common::fail("Existing SSH session timed out or closed");
  }
  control::Progress kept;
};

TEST(SyncUi, ProgressReportedAfterTheRequesterGaveUpStillReachesThePage) {
  control::LinkSlot slot;
  auto link = std::make_unique<AbandoningLink>();
  // The slot owns the link; this pointer is good as long as the slot keeps it, which it must do
  // after a failed request too.
  AbandoningLink* held = link.get();
  ASSERT_TRUE(slot.install(std::move(link)));
  uisync::UiReleaseStore releases;
  auto events = std::make_shared<std::vector<Json>>();
  {
    // The event sink the shell passes lives only as long as the command's body.
    const uisync::EmitEvent emit = [events](std::string_view, const Json& payload) {
      // The shared pointer is captured by value, so the list lives on in any copy of the sink. A
      // progress callback that merely referred to emit would be left dangling when the block ends.
      events->push_back(payload);
    };
    auto answer = uisync::sync_ui(uisync_test::exchange_on(slot), releases, emit,
                                  [] { return common::Status(); });
    ASSERT_FALSE(answer);
  }
  ASSERT_TRUE(held->kept);
  (*held->kept)(65'536);
  // The idle event of the failed exchange comes first, then the late progress report.
  ASSERT_EQ(events->size(), 2u);
  EXPECT_EQ(events->back()["received"], 65'536);
}

TEST(SyncUi, FailuresRejectAndLeaveTheStoreAlone) {
  struct Case {
    const char* name;
    std::function<void(Console&)> arrange;
    std::string_view error;
    bool exchanged;  // the host was asked, so one idle event follows
  };
  const Case cases[] = {
      {"host error",
       [](Console& c) {
         c.host_answers(R"({"ok":false,"error":"busy"})"
                        "\n");
       },
       "busy", true},
      {"number reply", [](Console& c) { c.host_replies(7); }, uisync::kInvalidBundle, true},
      {"string reply", [](Console& c) { c.host_replies("bundle"); }, uisync::kInvalidBundle, true},
      {"bad bundle",
       [](Console& c) {
         // The files are A's but the version is B's, so the digest of the contents cannot match.
         Json bundle = kBundleA;
         bundle["version"] = kVersionB;
         c.host_replies(bundle);
       },
       uisync::kReleaseHashMismatch, true},
      {"reply not JSON", [](Console& c) { c.host_answers("{\n"); }, control::kInvalidResponse,
       true},
      {"store poisoned during the exchange",
       [](Console& c) {
         c.host_replies(kBundleA);
         // Poisons the store from the host's thread, after the request was sent and before the
         // reply. It works because sync_ui does not hold the store's lock during the exchange;
         // otherwise both threads would wait for each other.
         c.before_reply([&c] { poison(*c.releases); });
       },
       uisync::kAssetLockFailed, true},
      {"not connected", [](Console& c) { ASSERT_TRUE(c.slot.clear()); }, control::kNotConnected,
       false},
      {"slot poisoned",
       [](Console& c) {
         // The slot's with_lock takes no message, so poison() does not fit here.
         EXPECT_THROW(
             (void)c.slot.with_lock([](auto&) -> common::Status { throw std::runtime_error("x"); }),
             std::runtime_error);
       },
       control::kConnectionLockFailed, false},
      {"store poisoned", [](Console& c) { poison(*c.releases); }, uisync::kAssetLockFailed, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Console console;
    c.arrange(console);
    auto answer = console.sync();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), c.error);
    EXPECT_EQ(console.events(), c.exchanged ? std::vector<Json>{kIdle} : std::vector<Json>{});
    EXPECT_EQ(console.watchdog_starts, 0);
    // store() cannot read a poisoned store.
    if (!console.releases->poisoned()) {
      const auto store = console.store();
      EXPECT_EQ(store.version, "");
      EXPECT_FALSE(store.unconfirmed);
    }
  }
}

TEST(SyncUi, AReleaseWithoutAWatchdogIsNotKept) {
  Console console;
  console.host_replies(kBundleA);
  ASSERT_EQ(console.sync(), true);
  // Confirms A first; while A is unconfirmed, B would be turned down before any watchdog was
  // started.
  ASSERT_TRUE(uisync::resume(*console.releases, console.draft));
  console.watchdog_start_result = common::fail("Resource temporarily unavailable");
  console.host_replies(kBundleB);
  auto answer = console.sync();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Resource temporarily unavailable");
  const auto store = console.store();
  EXPECT_EQ(store.version, kVersionA);
  EXPECT_EQ(store.files, kFilesA);
  EXPECT_FALSE(store.unconfirmed);
  // B is not marked as rejected, since it was never tried; a later sync may take it.
  EXPECT_EQ(store.rejected_version, "");
}

TEST(Handoff, KeepsDraftsUpToTheBound) {
  uisync::HandoffDraft draft{Json(nullptr)};
  const Json at_bound = std::string(8'190, 'x');  // 8,192 bytes with its quotes
  const Json over_bound = std::string(8'191, 'x');
  ASSERT_EQ(common::compact_json(at_bound).size(), 8'192u);
  // Each accepted draft replaces the one before it.
  for (const Json& value : {Json(nullptr), Json("text"), Json::array({1, "a"}), at_bound}) {
    EXPECT_TRUE(uisync::handoff(draft, value)) << value.dump().substr(0, 20);
  }
  auto refused = uisync::handoff(draft, over_bound);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), uisync::kDraftExceedsBound);
  // The bound is on the compact text: spaces in the page's own text do not count.
  Json members;
  // The braces, quotes, key and colon take 8 bytes, so 8,184 + 8 = 8,192 is just accepted and one
  // letter more is refused.
  members["k"] = std::string(8'184, 'y');  // {"k":"…"} is 8,192 bytes
  EXPECT_TRUE(uisync::handoff(draft, members));
  members["k"] = std::string(8'185, 'y');
  EXPECT_FALSE(uisync::handoff(draft, members));

  uisync::UiReleaseStore releases;
  // The refused draft did not overwrite the last accepted one.
  EXPECT_EQ(uisync::resume(releases, draft), Json({{"k", std::string(8'184, 'y')}}));
}

TEST(Handoff, ResumeTakesTheDraftOnce) {
  uisync::UiReleaseStore releases;
  uisync::HandoffDraft draft{Json(nullptr)};
  const Json value = {{"instance", "5b0c"}, {"screen", {{"name", "Night shift"}}}};
  ASSERT_TRUE(uisync::handoff(draft, value));
  EXPECT_EQ(uisync::resume(releases, draft), value);
  EXPECT_EQ(uisync::resume(releases, draft), Json(nullptr));
}

// resume takes the store's lock first and the draft's second; the two blocks poison one lock each
// to show what is left behind.
TEST(Handoff, PoisonedLocks) {
  const Json value = {{"instance", "5b0c"}};
  {
    uisync::UiReleaseStore releases;
    uisync::HandoffDraft draft{Json(nullptr)};
    ASSERT_TRUE(uisync::handoff(draft, value));
    poison(releases);
    EXPECT_EQ(uisync::resume(releases, draft).error(), uisync::kAssetLockFailed);
    // The draft was not taken.
    uisync::UiReleaseStore healthy;
    EXPECT_EQ(uisync::resume(healthy, draft), value);
  }
  {
    uisync::UiReleaseStore releases;
    // Sets the flag directly, without a sync, so that clearing it can be seen below.
    releases.with(
        [](uisync::UiReleaseState& s) -> common::Status {
          s.unconfirmed = true;
          return {};
        },
        "");
    uisync::HandoffDraft draft{Json(nullptr)};
    poison(draft);
    EXPECT_EQ(uisync::handoff(draft, value).error(), uisync::kDraftLockFailed);
    EXPECT_EQ(uisync::resume(releases, draft).error(), uisync::kDraftLockFailed);
    // The release was confirmed before the draft lock failed.
    EXPECT_FALSE(*releases.with(
        [](uisync::UiReleaseState& s) -> common::Result<bool> { return s.unconfirmed; }, ""));
  }
}

}  // namespace
