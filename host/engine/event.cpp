/*
 * Turns the JSON of a session event into an Event, checking types and sizes on the way. The
 * envelope members (action, instance, sequence) are required, and the first bad one ends the parse
 * with its own message. The optional fields share one flag instead, which is looked at once after
 * the last of them.
 */
#include "host/engine/event.hpp"

namespace host {

namespace {

// Absent and null both leave `out` empty, so a handler can tell "not sent" from a value such as 0.
// A wrong type raises `bad`, which stays raised through later calls.
template <class T>
bool optional_field(const Json& value, const char* key, std::optional<T>& out, bool& bad) {
  const auto it = value.find(key);
  if (it == value.end() || it->is_null()) return false;
  if constexpr (std::is_same_v<T, std::string>) {
    if (!it->is_string()) return bad = true;
  } else {
    // A number written with a fraction, even 2.0, is not an integer here and is refused.
    if (!it->is_number_integer()) return bad = true;
  }
  out = it->get<T>();
  return true;
}

}  // namespace

common::Result<Event> parse_event(const Json& value) {
  if (!value.is_object()) return common::fail("Session event is not an object");
  Event event;
  const auto action = value.find("action");
  if (action == value.end() || !action->is_string() ||
      action->get_ref<const std::string&>().empty() ||
      action->get_ref<const std::string&>().size() > kMaxNameBytes) {
    return common::fail("Session event has no action");
  }
  event.action = action->get<std::string>();
  const auto instance = value.find("instance");
  // Unlike the action, the instance may be an empty text.
  if (instance == value.end() || !instance->is_string() ||
      instance->get_ref<const std::string&>().size() > kMaxNameBytes) {
    return common::fail("Session event has no instance");
  }
  event.instance = instance->get<std::string>();
  const auto sequence = value.find("sequence");
  if (sequence == value.end() || !sequence->is_number_integer() || sequence->get<long long>() < 0) {
    return common::fail("Session event has no sequence");
  }
  event.sequence = sequence->get<long long>();
  // Kept as raw JSON without a type check, null when absent; `edit_revision` is treated the same
  // way.
  event.context = value.value("context", Json());
  bool bad = false;
  optional_field(value, "index", event.index, bad);
  optional_field(value, "start", event.start, bad);
  optional_field(value, "end", event.end, bad);
  optional_field(value, "text", event.text, bad);
  if (const auto repeat = value.find("repeat"); repeat != value.end() && !repeat->is_null()) {
    if (!repeat->is_boolean())
      bad = true;
    else
      event.repeat = repeat->get<bool>();
  }
  event.edit_revision = value.value("edit_revision", Json());
  if (bad) return common::fail("Session event field has the wrong type");
  return event;
}

}  // namespace host
