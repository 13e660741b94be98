// A session event: what the page sends for a key, a pointer action or an edit.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "common/json.hpp"
#include "common/result.hpp"

namespace host {

using common::Json;

// The longest action, and console instance, that an event (or a console's report) may name.
inline constexpr std::size_t kMaxNameBytes = 64;

// A session event as the page sends it: the action with its fields, and the envelope.
struct Event {
  std::string action;
  std::string instance;
  long long sequence = 0;
  Json context;
  bool repeat = false;
  std::optional<long long> index;
  std::optional<long long> start;
  std::optional<long long> end;
  std::optional<std::string> text;
  Json edit_revision;
};

// What an event asks of the shell besides the next state: an Apply of the draft ("Apply"), or a
// restore of a history entry (its confirmation on "history-restore").
struct Effects {
  bool apply = false;
  long long restore = 0;  // the entry to restore, 0 for none
  bool operator==(const Effects&) const = default;
};

// Checks the envelope and the types of the known fields; the error text is what the page
// shows. Unknown action names pass (a controller may report its own buttons) and do nothing.
common::Result<Event> parse_event(const Json& value);

}  // namespace host
