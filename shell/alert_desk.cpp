/*
 * Carries an alert from the thread that raises it to the main thread, where the gate decides
 * whether it is shown, held or dropped. Held alerts wait in the gate; a timer runs show_due, which
 * shows those now due and arms the timer for the rest.
 */
#include "shell/alert_desk.hpp"

#include <utility>

namespace shell {

AlertDesk::AlertDesk(std::string host, NotifyLevel level, std::shared_ptr<MainThread> main_thread,
                     std::shared_ptr<AlertDesktop> desktop, std::function<Clock::time_point()> now,
                     std::chrono::milliseconds minimum_gap)
    : host_(std::move(host)),
      main_thread_(std::move(main_thread)),
      desktop_(std::move(desktop)),
      now_(std::move(now)),
      gate_(level, minimum_gap) {}

void AlertDesk::raise(AlertKind kind) {
  // The posted work owns a reference, so the desk must itself be held by a shared_ptr.
  main_thread_->post([self = shared_from_this(), kind] { self->offer(kind); });
}

void AlertDesk::offer(AlertKind kind) {
  switch (gate_.offer(kind, desktop_->window_focused(), now_())) {
    case AlertGate::Verdict::kShow:
      show(kind);
      break;
    case AlertGate::Verdict::kHeld:
      arm_timer();
      break;
    case AlertGate::Verdict::kDropped:
      break;
  }
}

// The reason is read when the alert is shown, so a held one gives the latest.
void AlertDesk::show(AlertKind kind) {
  const std::string reason = kind == AlertKind::kApplyFailed ? apply_error_.reason() : "";
  desktop_->show(kind, alert_text(kind, host_, reason));
}

void AlertDesk::show_due() {
  timer_due_.reset();
  for (const AlertKind kind : gate_.take_due(desktop_->window_focused(), now_())) show(kind);
  arm_timer();
}

void AlertDesk::arm_timer() {
  const auto due = gate_.next_due();
  // A timer set for the same time or earlier is enough, since show_due arms the next one.
  if (!due || (timer_due_ && *timer_due_ <= *due)) return;
  timer_due_ = due;
  // Rounded up so the timer does not fire just before the due time: 0.4 ms left becomes 1 ms.
  const auto delay = std::chrono::ceil<std::chrono::milliseconds>(*due - now_());
  desktop_->call_after(std::max(delay, std::chrono::milliseconds(0)), [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->show_due();
  });
}

}  // namespace shell
