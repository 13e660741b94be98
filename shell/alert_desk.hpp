// The console's alerts on the main thread: each one asked for (from any thread) passes the
// gate, gets its text naming the host and goes to the desktop; held ones follow when their
// minute is over. The desktop itself (the notification service, the window's focus, timers) is
// the webview layer's.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/alerts.hpp"
#include "shell/dispatch.hpp"

namespace shell {

// What the desktop offers the alerts. Main thread only.
class AlertDesktop {
 public:
  virtual ~AlertDesktop() = default;
  virtual bool window_focused() = 0;
  virtual void show(AlertKind kind, const AlertText& text) = 0;
  // Runs `work` on the main thread once `delay` has passed.
  virtual void call_after(std::chrono::milliseconds delay, std::function<void()> work) = 0;
};

class AlertDesk final : public Alerts, public std::enable_shared_from_this<AlertDesk> {
 public:
  using Clock = AlertGate::Clock;

  AlertDesk(std::string host, NotifyLevel level, std::shared_ptr<MainThread> main_thread,
            std::shared_ptr<AlertDesktop> desktop,
            std::function<Clock::time_point()> now = Clock::now,
            std::chrono::milliseconds minimum_gap = AlertGate::kMinimumGap);

  void raise(AlertKind kind) override;
  void carried(const common::Json& value) override { apply_error_.carried(value); }

 private:
  void offer(AlertKind kind);  // on the main thread
  void show(AlertKind kind);
  void show_due();
  void arm_timer();

  const std::string host_;
  std::shared_ptr<MainThread> main_thread_;
  std::shared_ptr<AlertDesktop> desktop_;
  std::function<Clock::time_point()> now_;
  CarriedApplyError apply_error_;
  // Main thread only.
  AlertGate gate_;
  std::optional<Clock::time_point> timer_due_;
};

}  // namespace shell
