/*
 * Decides which alerts may be shown and when, and writes their text. The gate filters by level,
 * topic and window focus, then spaces out repeats of one kind: a repeat that comes too soon is
 * held, one per kind, until take_due hands it out. The host's error text takes another path:
 * CarriedApplyError picks it out of a response, shown_reason cleans and shortens it, and a mutex
 * guards the result until an alert needs it.
 */
#include "shell/alerts.hpp"

#include <algorithm>

namespace shell {

using common::Json;

std::optional<AlertKind> page_alert_named(std::string_view name) {
  return named_in(kPageAlertKinds, name);
}

AlertTopic topic_of(AlertKind kind) {
  switch (kind) {
    case AlertKind::kServerStopped:
    case AlertKind::kServerStarted:
      return AlertTopic::kServer;
    case AlertKind::kSettingsApplied:
    case AlertKind::kApplyFailed:
      return AlertTopic::kSettings;
    case AlertKind::kLinkLost:
    case AlertKind::kLinkBack:
      return AlertTopic::kLink;
    case AlertKind::kUiAccepted:
    case AlertKind::kUiRolledBack:
      break;
  }
  return AlertTopic::kPage;
}

bool level_allows(NotifyLevel level, AlertKind kind) {
  switch (level) {
    case NotifyLevel::kAll:
      return true;
    case NotifyLevel::kStops:
      return kind == AlertKind::kServerStopped;
    case NotifyLevel::kNone:
      break;
  }
  return false;
}

AlertText alert_text(AlertKind kind, std::string_view host_view, std::string_view reason) {
  const std::string host(host_view);
  switch (kind) {
    case AlertKind::kServerStopped:
      return {"Game server stopped on " + host, "The game server on " + host + " has stopped."};
    case AlertKind::kServerStarted:
      return {"Game server running on " + host,
              "The game server on " + host + " is running again."};
    case AlertKind::kSettingsApplied:
      return {"Settings applied on " + host,
              "Another console or an operator applied new settings on " + host + "."};
    case AlertKind::kApplyFailed:
      return {"Apply failed on " + host,
              reason.empty()
                  ? "The settings could not be applied on " + host + "."
                  : "The settings could not be applied on " + host + ": " + std::string(reason)};
    case AlertKind::kLinkLost:
      return {"No answer from " + host, "The console has had no answer from " + host +
                                            " for more than 10 s. It keeps trying."};
    case AlertKind::kLinkBack:
      return {"Connected to " + host + " again", "The console reaches " + host + " again."};
    case AlertKind::kUiAccepted:
      return {"New console page from " + host,
              "The console now shows the UI release that " + host + " sent."};
    case AlertKind::kUiRolledBack:
      // Leads to the return after the switch, so the function also ends with a text for a value
      // outside the enum.
      break;
  }
  return {"Console page from " + host + " rolled back",
          "The UI release that " + host +
              " sent did not come up; the console went back to the page it had."};
}

namespace {

// One code point from UTF-8 at `at`, advancing it; nothing for a byte that starts no valid
// sequence (it is skipped).
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 1;
  char32_t point = lead;
  if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    point = lead & 0x07;
  } else if (lead >= 0xe0) {
    length = 3;
    point = lead & 0x0f;
  } else if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    point = lead & 0x1f;
  } else if (lead >= 0x80) {
    ++at;
    return std::nullopt;
  }
  if (at + length > text.size()) {
    ++at;
    return std::nullopt;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xc0) != 0x80) {
      // Only the lead byte is skipped, so decoding resumes right behind it and a following
      // character survives: of the bytes c3 41, the c3 is dropped and the "A" is kept.
      ++at;
      return std::nullopt;
    }
    // Each continuation byte adds six bits: e2 82 ac goes from 0x2 to 0x82 to 0x20ac, the euro
    // sign.
    point = (point << 6) | (byte(at + i) & 0x3f);
  }
  // Overlong forms are refused so that a character has one spelling: e0 80 af would decode to
  // 0x2f, a plain slash. Two bytes need no test here, because the leads 0xc0 and 0xc1 were turned
  // away above.
  const bool overlong = (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
  if (overlong || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) {
    ++at;
    return std::nullopt;
  }
  at += length;
  return point;
}

bool ends_line(char32_t c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }

// Control characters, and the invisible format characters that reorder or hide text.
bool hidden(char32_t c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0xad || c == 0x061c || c == 0x180e ||
         (c >= 0x200b && c <= 0x200f) || (c >= 0x202a && c <= 0x202e) ||
         (c >= 0x2060 && c <= 0x206f) || c == 0xfeff || (c >= 0xfff9 && c <= 0xfffb) ||
         (c >= 0xe0000 && c <= 0xe007f);
}

// Does not check its input; the code points passed in come from next_code_point, which has already
// refused surrogates and values above 0x10ffff.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

}  // namespace

std::string shown_reason(std::string_view text) {
  std::vector<char32_t> kept;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto point = next_code_point(text, at);
    if (!point) continue;
    // Tested before hidden(), which also matches \n and \r and would join the lines together.
    if (ends_line(*point)) {
      if (kept.empty()) continue;  // the first line is the first that says something
      break;
    }
    if (hidden(*point)) continue;
    kept.push_back(*point);
  }
  while (!kept.empty() && kept.back() == ' ') kept.pop_back();
  // The limit counts code points, not bytes, and trailing spaces are already gone. The ellipsis
  // takes one place itself: a text one over the limit keeps two fewer than it had, plus the
  // ellipsis.
  const bool cut = kept.size() > kMaxReasonChars;
  if (cut) kept.resize(kMaxReasonChars - 1);
  std::string shown;
  for (const char32_t c : kept) append_utf8(shown, c);
  if (cut) shown += "\u2026";
  return shown;
}

AlertGate::Verdict AlertGate::offer(AlertKind kind, bool window_focused, Clock::time_point now) {
  // Comes first, so that an alert the level rules out leaves the held ones alone.
  if (!level_allows(level_, kind)) return Verdict::kDropped;
  // A newer alert of the topic makes a held one of another kind out of date.
  std::erase_if(held_, [&](const auto& held) {
    // With "server stopped" held, an offered "server started" removes it, even if the new alert is
    // itself dropped below because the window has focus.
    return held.first != kind && topic_of(held.first) == topic_of(kind);
  });
  // Dropping here leaves last_shown_ unchanged, so an alert nobody saw does not delay the next of
  // its kind.
  if (window_focused && !shows_while_focused(kind)) return Verdict::kDropped;
  const auto last = last_shown_.find(kind);
  if (last == last_shown_.end() || now - last->second >= minimum_gap_) {
    // A held alert of this kind can still be waiting if its time has come but take_due has not run
    // yet; left in place, it would be shown a second time.
    held_.erase(kind);
    last_shown_[kind] = now;
    return Verdict::kShow;
  }
  // Counted from the last showing, not from this offer, so further repeats do not push it back.
  // With a gap of 60 s, an alert shown at 0 s and repeated at 20 s and 50 s is due once, at 60 s.
  held_[kind] = last->second + minimum_gap_;
  return Verdict::kHeld;
}

std::vector<AlertKind> AlertGate::take_due(bool window_focused, Clock::time_point now) {
  std::vector<AlertKind> due;
  for (auto held = held_.begin(); held != held_.end();) {
    if (held->second > now) {
      ++held;
      continue;
    }
    // A due alert that the focused window makes needless is erased below without being shown, and
    // does not start a new gap.
    if (!window_focused || shows_while_focused(held->first)) {
      due.push_back(held->first);
      last_shown_[held->first] = now;
    }
    held = held_.erase(held);
  }
  return due;
}

// Returns nullopt when nothing is held, which is how AlertDesk::arm_timer knows to set no timer.
std::optional<AlertGate::Clock::time_point> AlertGate::next_due() const {
  std::optional<Clock::time_point> next;
  for (const auto& [kind, due] : held_) {
    if (!next || due < *next) next = due;
  }
  return next;
}

void CarriedApplyError::carried(const Json& value) {
  // Only a session response ({"menu", "host", "error"}) says how the last Apply went.
  if (!value.is_object()) return;
  const auto host = value.find("host");
  const auto error = value.find("error");
  // Other values leave the stored reason as it is, so an unrelated response does not erase it.
  if (host == value.end() || !host->is_object() || value.find("menu") == value.end()) return;
  std::string reason;
  // A session response without an error string stores an empty reason, which clears the one from
  // an earlier failure.
  if (error != value.end() && error->is_string()) reason = shown_reason(error->get<std::string>());
  // Taken only after the text is prepared, so a reader waits for no more than the move.
  std::lock_guard lock(mutex_);
  reason_ = std::move(reason);
}

std::string CarriedApplyError::reason() const {
  std::lock_guard lock(mutex_);
  return reason_;
}

}  // namespace shell
