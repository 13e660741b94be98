// A small scripted stand-in for the host's gui-session, for runs of the real console under
// Xvfb before the reference host tool exists. It speaks the control protocol on stdin/stdout
// (one compact JSON line per request, one response line each, flushed) and keeps a tiny menu
// session over the page's own form screens: "room" (its name, password and comment open the
// text editor with the on-screen keyboard; "Next" leads on), "settings", "tdm" and "common".
// The selection moves with "up"/"down", "details" opens the tips panel, "back" closes the
// editor, the panel or the screen, and every change bumps the revision.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <map>
#include <optional>
#include <string>

#include "common/json.hpp"

namespace {

using common::Json;

// Page "common" has 21 rows, so its scroll offset ends at 21 - 9 = 12.
constexpr std::int64_t kCommonVisibleRows = 9;
// Indices 0 to 44: 26 letters, 10 digits, 4 symbols, then the five wide keys from kShiftKey on.
constexpr std::int64_t kKeyCount = 45;
constexpr std::int64_t kShiftKey = 40;
constexpr std::int64_t kSpaceKey = 41;
constexpr std::int64_t kEraseKey = 42;
constexpr std::int64_t kEnterKey = 44;
// Field 0 the game name, 1 the password, 3 the comment.
const std::map<std::int64_t, std::size_t> kMaxLength = {{0, 16}, {1, 15}, {3, 127}};

// The editor works on its own copy of the field's text: Enter writes it back to the session,
// "back" throws it away. The caret is a byte offset from 0 to text.size(), which equals a
// character position because the text is ASCII.
struct Editor {
  std::int64_t field = 0;
  std::string text;  // ASCII only: the keys and this session insert nothing else
  std::int64_t caret = 0;
  std::int64_t key = 0;
  bool upper = true;
  std::int64_t revision = 1;
};

struct Session {
  std::int64_t revision = 1;
  std::string page = "room";
  std::int64_t selected = 0;
  std::int64_t scroll = 0;
  std::int64_t epoch = 0;
  Json context = 0;
  Json details = nullptr;  // the tips panel's text while it is open
  std::optional<Editor> editor;
  std::string name = "Night shift";
  std::string password;
  std::int64_t condition = 1;
  std::string comment = "Scripted session";
  std::array<std::int64_t, 3> tdm = {10, 3, 250};  // minutes, rounds, tickets
};

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t row_count(const std::string& page) {
  if (page == "room" || page == "tdm") return 5;
  if (page == "common") return 21;
  return 3;
}

// Letters (shifted or not), digits and a few symbols; then Shift, Space, Backspace, a spare
// editing key and Enter.
std::string key_label(std::int64_t index, bool upper) {
  static const std::string kSymbols = "-_.!?#";
  if (index < 26) return std::string(1, static_cast<char>((upper ? 'A' : 'a') + index));
  if (index < 36) return std::string(1, static_cast<char>('0' + index - 26));
  if (index < 40) return index - 36 < 4 ? std::string(1, kSymbols[index - 36]) : "";
  static const std::array<const char*, 5> kWide = {"Shift", "Space", "Back", "", "Enter"};
  // An empty label, as for index 43, makes editor_json report the key as disabled.
  return kWide[index - 40];
}

// Returns a reference into the session, so activate can read a field through it and Enter can
// write one. A field other than 0 and 1 means the comment.
std::string& edited_text(Session& s, std::int64_t field) {
  return field == 0 ? s.name : field == 1 ? s.password : s.comment;
}

Json editor_json(const Editor& e) {
  Json keys = Json::array();
  for (std::int64_t i = 0; i < kKeyCount; ++i) {
    const std::string label = key_label(i, e.upper);
    keys.push_back({{"label", label}, {"enabled", !label.empty()}});
  }
  return {{"field", e.field},       {"text", e.text}, {"start", e.caret}, {"end", e.caret},
          {"revision", e.revision}, {"key", e.key},   {"keys", keys}};
}

Json session_response(const Session& s) {
  Json draft = {{"name", s.name},
                {"password_length", s.password.size()},
                {"condition", s.condition},
                {"comment", s.comment},
                {"briefing_minutes", 5},
                {"tdm", {{"minutes", s.tdm[0]}, {"rounds", s.tdm[1]}, {"tickets", s.tdm[2]}}},
                {"common",
                 {{"max_characters", 16},
                  {"friendly_fire", true},
                  {"lock_on", false},
                  {"team_kill_limit", 0},
                  {"idle_minutes", 10},
                  {"weapon_mask", Json::array({1})}}}};
  Json menu = {{"page", s.page},           {"revision", s.revision},  {"context", s.context},
               {"epoch", s.epoch},         {"server_time", now_ms()}, {"selected", s.selected},
               {"scroll", s.scroll},       {"base_revision", 1},      {"draft", draft},
               {"rotation", Json::array()}};
  // Both members are left out, not sent as null, while the panel or the editor is closed.
  if (!s.details.is_null()) menu["details"] = s.details;
  if (s.editor) menu["editor"] = editor_json(*s.editor);
  return {{"menu", menu}, {"host", {{"running", true}, {"applied_revision", 1}}}};
}

void show_page(Session& s, const std::string& page, std::int64_t selected) {
  s.page = page;
  s.selected = selected;
  s.scroll = 0;
}

void insert_text(Editor& e, const std::string& text) {
  std::string part;
  // Control characters and the bytes of non-ASCII characters are dropped, which keeps the caret's
  // byte offset on a character boundary.
  for (const char c : text) {
    if (c >= ' ' && c <= '~') part += c;
  }
  // The min keeps the unsigned subtraction from wrapping. With 14 characters in the name, room is
  // 16 - 14 = 2 and "abc" goes in as "ab".
  const std::size_t room = kMaxLength.at(e.field) - std::min(e.text.size(), kMaxLength.at(e.field));
  part.resize(std::min(part.size(), room));
  e.text.insert(static_cast<std::size_t>(e.caret), part);
  e.caret += static_cast<std::int64_t>(part.size());
}

void erase_back(Editor& e) {
  if (e.caret == 0) return;
  e.text.erase(static_cast<std::size_t>(e.caret - 1), 1);
  --e.caret;
}

void press_key(Session& s, Editor& e, std::int64_t index) {
  if (index == kShiftKey)
    e.upper = !e.upper;
  else if (index == kSpaceKey)
    insert_text(e, " ");
  else if (index == kEraseKey)
    erase_back(e);
  else if (index == kEnterKey) {
    // The text is copied out first because e refers to the editor that reset destroys; nothing may
    // use e after that.
    edited_text(s, e.field) = e.text;
    s.editor.reset();
  } else
    insert_text(e, key_label(index, e.upper));
}

// Needs an open editor. An action matches at most one of the tests below, so no later one touches
// e once Enter or "back" has closed the editor. A missing index means the highlighted key; one of
// the wrong type throws here, before anything has changed.
void apply_editor_event(Session& s, const std::string& action, const Json& event) {
  Editor& e = *s.editor;
  const std::int64_t index = event.value("index", e.key);
  if (action == "insert") insert_text(e, event.value("text", std::string()));
  if (action == "erase_back") erase_back(e);
  if (action == "erase_forward" && e.caret < static_cast<std::int64_t>(e.text.size())) {
    e.text.erase(static_cast<std::size_t>(e.caret), 1);
  }
  if (action == "space") insert_text(e, " ");
  if (action == "shift") e.upper = !e.upper;
  // Out-of-range positions are clamped: with 5 characters, an end of 9 puts the caret at 5.
  if (action == "caret") {
    e.caret = std::clamp<std::int64_t>(event.value("end", e.caret), 0,
                                       static_cast<std::int64_t>(e.text.size()));
  }
  // Adding kKeyCount first keeps the left side of % from going negative: key 0 moves to 44.
  if (action == "left") e.key = (e.key + kKeyCount - 1) % kKeyCount;
  if (action == "right") e.key = (e.key + 1) % kKeyCount;
  // Up and down move by 10 and wrap through the whole list, so the column can change: 3 goes up to
  // 38, 40 goes down to 5.
  if (action == "up") e.key = (e.key + kKeyCount - 10) % kKeyCount;
  if (action == "down") e.key = (e.key + 10) % kKeyCount;
  if (action == "key_select" && index >= 0 && index < kKeyCount) e.key = index;
  // An index out of range is ignored, not clamped, and a key pressed this way leaves the highlight
  // where it was.
  if (action == "key_activate" && index >= 0 && index < kKeyCount) press_key(s, e, index);
  if (action == "confirm") press_key(s, e, e.key);
  if (action == "finish") press_key(s, e, kEnterKey);
  if (action == "back") s.editor.reset();
  // Goes through s.editor and not e, which dangles if the action has just closed the editor.
  if (s.editor) ++s.editor->revision;
}

void activate(Session& s) {
  const std::int64_t row = s.selected;
  if (s.page == "room") {
    if (row == 0 || row == 1 || row == 3) {
      // The password is typed afresh, never shown.
      const std::string text = row == 1 ? std::string() : edited_text(s, row);
      // The caret starts after the last character; the members not named keep their defaults, so
      // key 0 is highlighted and letters are upper case.
      s.editor =
          Editor{.field = row, .text = text, .caret = static_cast<std::int64_t>(text.size())};
    }
    if (row == 2) s.condition = (s.condition + 1) % 5;
    if (row == 4) show_page(s, "settings", 0);
  } else if (s.page == "settings") {
    if (row == 0) show_page(s, "common", 0);
    if (row == 1) show_page(s, "tdm", 0);
  } else if (s.page == "tdm" && row == 3) {
    show_page(s, "common", 0);
  }
}

// Rows 0 to 2 of "tdm" are also the indices of the array. Values stop at 1 going down and have no
// upper bound here.
void step_value(Session& s, std::int64_t row, std::int64_t by) {
  if (s.page == "tdm" && row >= 0 && row < 3)
    s.tdm[row] = std::max<std::int64_t>(1, s.tdm[row] + by);
}

void apply_event(Session& s, const Json& event) {
  const std::string action = event.value("action", "");
  const std::int64_t rows = row_count(s.page);
  // An open editor takes the whole event, so the page's selection and scroll stay put behind it.
  if (s.editor) {
    apply_editor_event(s, action, event);
  } else {
    if (action == "up") s.selected = (s.selected + rows - 1) % rows;
    if (action == "down") s.selected = (s.selected + 1) % rows;
    if (action == "details") s.details = "Scripted session: keys reach the host and come back.";
    // The tips panel closes before the page is left. The page returned to has the row selected
    // that opens the page just left, such as row 4 of "room" for "settings".
    if (action == "back") {
      if (!s.details.is_null())
        s.details = nullptr;
      else if (s.page == "settings")
        show_page(s, "room", 4);
      else if (s.page != "room")
        show_page(s, "settings", s.page == "tdm" ? 1 : 0);
    }
    // "activate" moves the selection to its index and then acts on it, while "confirm" acts on the
    // selection as it stands. On the five rows of "room" an index of 9 becomes 4.
    if (action == "select" || action == "activate") {
      s.selected = std::clamp<std::int64_t>(event.value("index", s.selected), 0, rows - 1);
    }
    if (action == "activate" || action == "confirm") activate(s);
    if (action == "left" || action == "decrease")
      step_value(s, event.value("index", s.selected), -1);
    if (action == "right" || action == "increase")
      step_value(s, event.value("index", s.selected), 1);
    if (action == "scroll" && s.page == "common") {
      s.scroll =
          std::clamp<std::int64_t>(event.value("index", s.scroll), 0, rows - kCommonVisibleRows);
    }
    if (s.page == "common") {
      // Keeps the selected row among the nine visible ones: row 12 with scroll 0 gives scroll 4. A
      // "scroll" event that would push the selection out of view is pulled back as well.
      s.scroll = std::clamp(s.scroll, s.selected - kCommonVisibleRows + 1, s.selected);
    }
  }
  // An unknown action still gets here and counts as a change; an event that throws does not.
  ++s.revision;
  s.context = s.revision;
}

Json answer(Session& s, const Json& request) {
  if (!request.is_object() || !request.contains("op")) {
    return {{"ok", false}, {"error", "Request has no op"}};
  }
  const std::string op = request["op"].is_string() ? request["op"].get<std::string>() : "";
  if (op == "snapshot") return {{"ok", true}, {"value", session_response(s)}};
  if (op == "session") {
    // Without an event object the request changes nothing and answers like "snapshot".
    if (request.contains("event") && request["event"].is_object()) apply_event(s, request["event"]);
    return {{"ok", true}, {"value", session_response(s)}};
  }
  if (op == "ui_ready" || op == "ui" || op == "native_feed") {
    return {{"ok", true}, {"value", nullptr}};
  }
  return {{"ok", false}, {"error", "Unknown request: " + op}};
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  Session session;
  session.epoch = now_ms();
  std::string line;
  while (std::getline(std::cin, line)) {
    // Bad JSON gives a discarded value instead of an exception, so that line gets its one response
    // too.
    const Json request = Json::parse(line, nullptr, /*allow_exceptions=*/false);
    Json response;
    try {
      response = request.is_discarded() ? Json{{"ok", false}, {"error", "Request is not JSON"}}
                                        : answer(session, request);
    } catch (const Json::exception& error) {
      // A field of the wrong type: answer, never crash.
      response = {{"ok", false}, {"error", std::string("Bad event: ") + error.what()}};
    }
    // Without the flush the response could sit in the output buffer while the other side waits for
    // it.
    std::cout << common::compact_json(response) << '\n' << std::flush;
  }
}
