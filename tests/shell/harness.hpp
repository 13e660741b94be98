// Drives the dispatcher without a window: the test thread plays the main thread, running the
// work that workers post back until the invocation has its answer.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/channel.hpp"
#include "shell/dispatch.hpp"

namespace shell::testing {

// A channel replaces the main loop: workers put work in with post from their own threads, and the
// test thread takes it out and runs it, one item for each call of run_one.
class QueuedMainThread final : public MainThread {
 public:
  QueuedMainThread() {
    auto [sender, receiver] = common::make_channel<std::move_only_function<void()>>();
    sender_ = std::move(sender);
    receiver_ = std::move(receiver);
  }
  void post(std::move_only_function<void()> work) override {
    // The lock covers the sender alone. The receiver is used without it, so run_one belongs to a
    // single thread.
    std::lock_guard lock(mutex_);
    sender_.send(std::move(work));
  }
  // Runs posted work until the deadline; false when nothing came.
  bool run_one(std::chrono::steady_clock::time_point deadline) {
    auto [status, work] = receiver_.receive_until(deadline);
    // Any status but a value ends here, so work is dereferenced only when it holds something.
    if (status != common::ReceiveStatus::kValue) return false;
    (*work)();
    return true;
  }

 private:
  std::mutex mutex_;  // several workers post at once
  common::Sender<std::move_only_function<void()>> sender_;
  common::Receiver<std::move_only_function<void()>> receiver_;
};

// Records what the page would see.
class RecordingWindow final : public WindowSink {
 public:
  void emit(std::string_view event, const common::Json& payload) override {
    std::lock_guard lock(mutex_);
    events.emplace_back(std::string(event), payload);
  }
  void run_script(std::string script) override {
    std::lock_guard lock(mutex_);
    scripts.push_back(std::move(script));
  }
  void reload() override {
    std::lock_guard lock(mutex_);
    ++reloads;
  }
  void exit_application() override {
    std::lock_guard lock(mutex_);
    ++exits;
    answers_and_exits.emplace_back("exit");
  }
  // Called as a responder answers, so that the order of answers and exits can be checked.
  void answered() {
    std::lock_guard lock(mutex_);
    answers_and_exits.emplace_back("answer");
  }
  std::mutex mutex_;
  std::vector<std::pair<std::string, common::Json>> events;
  std::vector<std::string> scripts;
  int reloads = 0;
  int exits = 0;
  std::vector<std::string> answers_and_exits;  // "answer" and "exit", in the order they came
};

// Records the alerts that commands raise and the values the link carried.
class RecordingAlerts final : public Alerts {
 public:
  void raise(AlertKind kind) override {
    std::lock_guard lock(mutex_);
    raised.push_back(kind);
  }
  void carried(const common::Json& value) override {
    std::lock_guard lock(mutex_);
    carried_values.push_back(value);
  }
  std::mutex mutex_;
  std::vector<AlertKind> raised;
  std::vector<common::Json> carried_values;
};

class Bridge {
 public:
  explicit Bridge(CommandTable table, const AppState& state = AppState::create(),
                  std::shared_ptr<const update::NativeUpdateSettings> updater = nullptr,
                  std::shared_ptr<Alerts> alerts = nullptr)
      : state_(state),
        main_thread_(std::make_shared<QueuedMainThread>()),
        window_(std::make_shared<RecordingWindow>()),
        dispatcher_(std::make_shared<const CommandTable>(std::move(table)),
                    CommandContext{.state = state,
                                   .window = window_,
                                   .updater = std::move(updater),
                                   .alerts = std::move(alerts)},
                    main_thread_) {}

  // Page messages sent together; their answers, each of which must arrive exactly once on this
  // thread within the time limit.
  std::vector<common::Result<common::Json>> send_all(
      const std::vector<std::string>& messages,
      std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::vector<std::optional<common::Result<common::Json>>> answers(messages.size());
    std::vector<int> counts(messages.size(), 0);
    const auto caller = std::this_thread::get_id();
    for (std::size_t i = 0; i < messages.size(); ++i) {
      dispatcher_.dispatch(messages[i], Responder([&, i](common::Result<common::Json> result) {
                             EXPECT_EQ(std::this_thread::get_id(), caller);
                             window_->answered();
                             ++counts[i];
                             answers[i] = std::move(result);
                           }));
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const auto all_answered = [&] {
      return std::ranges::all_of(answers, [](const auto& answer) { return answer.has_value(); });
    };
    while (!all_answered() && main_thread_->run_one(deadline)) {
    }
    std::vector<common::Result<common::Json>> results;
    for (std::size_t i = 0; i < messages.size(); ++i) {
      EXPECT_EQ(counts[i], 1) << messages[i];
      results.push_back(answers[i] ? std::move(*answers[i])
                                   : common::Result<common::Json>(
                                         common::fail("no answer within the time limit")));
    }
    return results;
  }

  common::Result<common::Json> send(std::string_view message) {
    return send_all({std::string(message)}).front();
  }

  common::Result<common::Json> call(std::string_view command,
                                    common::Json args = common::Json::object()) {
    return send(common::compact_json({{"cmd", command}, {"args", std::move(args)}}));
  }

  AppState& state() { return state_; }
  RecordingWindow& window() { return *window_; }

 private:
  AppState state_;
  std::shared_ptr<QueuedMainThread> main_thread_;
  std::shared_ptr<RecordingWindow> window_;
  // Declared last because its initialiser uses window_ and main_thread_, and members are
  // initialised in order of declaration.
  Dispatcher dispatcher_;
};

}  // namespace shell::testing
