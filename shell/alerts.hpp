// Desktop notifications ("alerts"): what happened on the host while nobody looked at the window.
// The kinds are a fixed set, and every text is the native side's own: a page may only ask for
// one of the page's kinds by name, so that a page pushed by a host cannot put words of its own
// on the desktop. The one detail taken from outside, the reason of a failed Apply, comes from
// the session responses that the link itself carried back from the host, never from the page.
#pragma once

#include <array>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "shell/config.hpp"

namespace shell {

enum class AlertKind {
  // Asked for by the page, which sees the session.
  kServerStopped,
  kServerStarted,
  kSettingsApplied,  // by another console or an operator
  kApplyFailed,
  kLinkLost,  // no answer from the host for more than 10 s
  kLinkBack,
  // Raised by the native side itself, which accepts and rolls back UI releases.
  kUiAccepted,
  kUiRolledBack,
};

// The names the page asks for; the UI release kinds have none, as only the native side knows.
inline constexpr std::array<std::pair<AlertKind, std::string_view>, 6> kPageAlertKinds = {{
    {AlertKind::kServerStopped, "server_stopped"},
    {AlertKind::kServerStarted, "server_started"},
    {AlertKind::kSettingsApplied, "settings_applied"},
    {AlertKind::kApplyFailed, "apply_failed"},
    {AlertKind::kLinkLost, "link_lost"},
    {AlertKind::kLinkBack, "link_back"},
}};

std::optional<AlertKind> page_alert_named(std::string_view name);

// Kinds that tell of one thing (the game server, the link, the settings, the page) share a
// topic: the newer replaces the older on the desktop, and one held back is dropped by the other.
enum class AlertTopic { kServer, kLink, kSettings, kPage };
AlertTopic topic_of(AlertKind kind);

// Whether --notify lets this kind through.
bool level_allows(NotifyLevel level, AlertKind kind);

struct AlertText {
  std::string summary;
  std::string body;  // plain text; the desktop side escapes it for servers that read markup
  bool operator==(const AlertText&) const = default;
};

// The notification for `kind` naming `host`. `reason` (for kApplyFailed, from shown_reason) is
// added when it is not empty.
AlertText alert_text(AlertKind kind, std::string_view host, std::string_view reason = {});

// A text from the host as a notification may show it: its first line, without control, format
// or bidirectional characters (and without bytes that are not UTF-8), at most kMaxReasonChars
// characters with "…" where it was cut.
inline constexpr std::size_t kMaxReasonChars = 160;
std::string shown_reason(std::string_view text);

// Which alerts are shown and when: each kind at most once a minute, a later one within the
// minute held back and shown when the minute is over (the latest of the minute wins: a newer
// alert of the same topic drops the held one); nothing but a stop of the game server while the
// window has the focus. Pure: the time and the focus are arguments.
class AlertGate {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kMinimumGap = std::chrono::minutes(1);

  enum class Verdict { kShow, kHeld, kDropped };

  explicit AlertGate(NotifyLevel level, std::chrono::milliseconds minimum_gap = kMinimumGap)
      : level_(level), minimum_gap_(minimum_gap) {}

  Verdict offer(AlertKind kind, bool window_focused, Clock::time_point now);
  // The held alerts whose minute is over, in the order of their kinds, taken out of the gate;
  // those the window's focus now keeps from showing are dropped.
  std::vector<AlertKind> take_due(bool window_focused, Clock::time_point now);
  // When the next held alert is due.
  std::optional<Clock::time_point> next_due() const;

 private:
  static bool shows_while_focused(AlertKind kind) { return kind == AlertKind::kServerStopped; }

  NotifyLevel level_;
  std::chrono::milliseconds minimum_gap_;
  std::map<AlertKind, Clock::time_point> last_shown_;
  std::map<AlertKind, Clock::time_point> held_;  // kind → when it may be shown
};

// The console's alerts as command bodies see them. Both members may be called from any thread.
class Alerts {
 public:
  virtual ~Alerts() = default;
  virtual void raise(AlertKind kind) = 0;
  // A value the link carried back for the page's `request` (a session response among others).
  virtual void carried(const common::Json& value) = 0;
};

// The reason of the last failed Apply as the host's own session responses give it: the `error`
// of the newest session response that the link carried. Any thread.
class CarriedApplyError {
 public:
  void carried(const common::Json& value);
  std::string reason() const;

 private:
  mutable std::mutex mutex_;
  std::string reason_;
};

}  // namespace shell
