// The text editor over the room page: the edited text with its selection, and the on-screen
// keyboard the content lays out (facts::kPlainKeys and kShiftedKeys in rows of kKeyColumns,
// then one row of wide keys, two columns each: Shift, Space, caret left, caret right, Enter). The
// password is edited here too, but it is presented masked, so its characters never leave the host.
#include "host/engine/editor.hpp"

#include <algorithm>
#include <array>

#include "host/engine/navigation.hpp"

namespace host::pages {

namespace {

constexpr int kKeyCount = kKeyboardKeys;
constexpr int kColumns = facts::kKeyColumns;
constexpr int kCharKeys = static_cast<int>(facts::kPlainKeys.size());
constexpr int kCharRows = kCharKeys / kColumns;  // the wide keys' row follows these
constexpr int kWideKeys = static_cast<int>(facts::kWideKeys.size());
static_assert(facts::kShiftedKeys.size() == facts::kPlainKeys.size() && kCharKeys % kColumns == 0 &&
              kWideKeys * 2 == kColumns);

// The index of the wide key the content names `key`.
constexpr int wide_key(std::string_view key) {
  for (int i = 0; i < kWideKeys; ++i) {
    if (facts::kWideKeys[static_cast<std::size_t>(i)].key == key) return kCharKeys + i;
  }
  throw "the content lays out no such wide key";
}
constexpr int kShiftKey = wide_key("shift"), kSpaceKey = wide_key("space"),
              kLeftKey = wide_key("left"), kRightKey = wide_key("right"),
              kEnterKey = wide_key("enter");

// The edited field the content names `name`: its room row and its length limit in UTF-16 units.
constexpr const facts::EditedField& edited(std::string_view name) {
  for (const facts::EditedField& field : facts::kEditedFields) {
    if (field.name == name) return field;
  }
  throw "the content edits no such field";
}
constexpr int kNameField = facts::edited_row(edited("name")),
              kPasswordField = facts::edited_row(edited("password")),
              kCommentField = facts::edited_row(edited("comment"));

constexpr char16_t kMask = u'\u25CF';                    // one per password character
constexpr std::u16string_view kNameSymbols = u"-_.!?#";  // besides letters, digits, blanks

int max_length(int field) {
  for (const facts::EditedField& edited : facts::kEditedFields) {
    if (facts::edited_row(edited) == field) return edited.max_length;
  }
  return 0;
}

bool is_alnum(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Whether a character may stand in the field: names take letters, digits, blanks and a few
// symbols, passwords letters and digits, comments any printable text.
bool allowed(int field, char16_t c) {
  if (field == kPasswordField) return is_alnum(c);
  if (field == kNameField)
    return is_alnum(c) || c == u' ' || kNameSymbols.find(c) != std::u16string_view::npos;
  return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0) && !is_format_character(c);
}

std::u16string field_text(const State& state, int field) {
  if (field == kPasswordField) return to_utf16(state.password);
  return to_utf16(field == kNameField ? state.draft.name : state.draft.comment);
}

void changed(Editor& editor) { ++editor.revision; }

// Replaces the selection by as much of `text` as the field allows and fits.
void insert(Editor& editor, std::u16string_view text) {
  std::u16string kept;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      const char32_t cp = 0x10000 + ((char32_t{c} - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      if (editor.field == kCommentField && !is_format_character(cp)) kept.append(text.substr(i, 2));
      ++i;
    } else if (c == u'\n' || c == u'\t' || c == u'\r') {
      if (editor.field != kPasswordField) kept.push_back(u' ');
    } else if (!(c >= 0xD800 && c <= 0xDFFF) && allowed(editor.field, c)) {
      kept.push_back(c);
    }
  }
  const int start = std::min(editor.start, editor.end);
  const int end = std::max(editor.start, editor.end);
  const long long used = static_cast<long long>(editor.text.size()) - (end - start);
  const auto room = static_cast<std::size_t>(std::max(0LL, max_length(editor.field) - used));
  if (kept.size() > room) {
    kept.resize(room);
    if (!kept.empty() && kept.back() >= 0xD800 && kept.back() <= 0xDBFF) kept.pop_back();
  }
  if (kept.empty() && start == end) return;
  editor.text.replace(start, end - start, kept);
  editor.start = editor.end = start + static_cast<int>(kept.size());
  changed(editor);
}

// Deletes the selection, or one character (a surrogate pair counts as one) before (-1) or
// after (+1) the caret.
void erase(Editor& editor, int direction) {
  int start = std::min(editor.start, editor.end);
  int end = std::max(editor.start, editor.end);
  if (start == end) {
    const int size = static_cast<int>(editor.text.size());
    if (direction < 0 && start > 0) {
      start -=
          (start >= 2 && editor.text[start - 1] >= 0xDC00 && editor.text[start - 1] <= 0xDFFF &&
           editor.text[start - 2] >= 0xD800 && editor.text[start - 2] <= 0xDBFF)
              ? 2
              : 1;
    } else if (direction > 0 && end < size) {
      end += (end + 1 < size && editor.text[end] >= 0xD800 && editor.text[end] <= 0xDBFF) ? 2 : 1;
    } else {
      return;
    }
  }
  editor.text.erase(start, end - start);
  editor.start = editor.end = start;
  changed(editor);
}

void move_caret(Editor& editor, int direction) {
  const int size = static_cast<int>(editor.text.size());
  int caret =
      direction < 0 ? std::min(editor.start, editor.end) : std::max(editor.start, editor.end);
  if (editor.start == editor.end) caret = std::clamp(caret + direction, 0, size);
  if (caret == editor.start && caret == editor.end) return;
  editor.start = editor.end = caret;
  changed(editor);
}

char16_t key_char(const Editor& editor, int key) {
  return (editor.shift ? facts::kShiftedKeys : facts::kPlainKeys)[static_cast<std::size_t>(key)];
}

bool key_enabled(const Editor& editor, int key) {
  if (key >= kCharKeys) return key != kSpaceKey || editor.field != kPasswordField;
  return allowed(editor.field, key_char(editor, key));
}

void finish(State& state) {
  const Editor& editor = *state.editor;
  const std::string text = to_utf8(editor.text);
  if (editor.field == kPasswordField) {
    if (text != state.password) {
      state.password = text;
      settings_changed(state);
    }
  } else {
    std::string& value = editor.field == kNameField ? state.draft.name : state.draft.comment;
    // A game needs a name: finishing with none keeps the one it had.
    const bool empty_name =
        editor.field == kNameField && text.find_first_not_of(' ') == std::string::npos;
    if (!empty_name && value != text) {
      value = text;
      settings_changed(state);
    }
  }
  state.editor.reset();
}

void press(State& state, int key) {
  Editor& editor = *state.editor;
  if (key < 0 || key >= kKeyCount || !key_enabled(editor, key)) return;
  switch (key) {
    case kShiftKey:
      editor.shift = !editor.shift;
      return;
    case kSpaceKey:
      insert(editor, u" ");
      return;
    case kLeftKey:
      move_caret(editor, -1);
      return;
    case kRightKey:
      move_caret(editor, +1);
      return;
    case kEnterKey:
      finish(state);
      return;
    default: {
      const char16_t c = key_char(editor, key);
      insert(editor, std::u16string_view(&c, 1));
    }
  }
}

// Focus moves on the grid: kColumns columns in the character rows, the wide keys in the last.
int move_focus(int key, int dx, int dy) {
  constexpr int kWideRow = kCharRows;
  int row = key < kCharKeys ? key / kColumns : kWideRow;
  int column = key < kCharKeys ? key % kColumns : (key - kCharKeys) * 2;
  if (dx != 0) {
    const int width = row == kWideRow ? kWideKeys : kColumns;
    const int slot = row == kWideRow ? column / 2 : column;
    const int next = (slot + dx + width) % width;
    return row == kWideRow ? kCharKeys + next : row * kColumns + next;
  }
  row = (row + dy + kCharRows + 1) % (kCharRows + 1);
  return row == kWideRow ? kCharKeys + column / 2 : row * kColumns + column;
}

}  // namespace

std::string allowed_name_symbols() {
  std::string out;
  for (char16_t c : kNameSymbols) {
    if (!out.empty()) out += ' ';
    out += static_cast<char>(c);
  }
  return out;
}

void open_editor(State& state, int field) {
  Editor editor;
  editor.field = field;
  editor.text = field_text(state, field);
  editor.start = editor.end = static_cast<int>(editor.text.size());
  state.editor = editor;
}

void handle_editor(State& state, const Ctx& ctx) {
  Editor& editor = *state.editor;
  const Event& event = ctx.event;
  const std::string& action = event.action;
  if (const int dy = vertical(action); dy != 0) {
    editor.key = move_focus(editor.key, 0, dy);
  } else if (const int dx = horizontal(action); dx != 0) {
    editor.key = move_focus(editor.key, dx, 0);
  } else if (action == "confirm") {
    press(state, editor.key);
  } else if (action == "key_select" && event.index && *event.index >= 0 &&
             *event.index < kKeyCount && key_enabled(editor, static_cast<int>(*event.index))) {
    editor.key = static_cast<int>(*event.index);
  } else if (action == "key_activate" && event.index && *event.index >= 0 &&
             *event.index < kKeyCount) {
    editor.key = static_cast<int>(*event.index);
    press(state, editor.key);
  } else if (action == "insert" && event.text) {
    insert(editor, to_utf16(*event.text));
  } else if (action == "space") {
    press(state, kSpaceKey);
  } else if (action == "shift") {
    editor.shift = !editor.shift;
  } else if (action == "erase_back") {
    erase(editor, -1);
  } else if (action == "erase_forward") {
    erase(editor, +1);
  } else if (action == "caret" && event.start && event.end &&
             event.edit_revision == Json(editor.revision)) {
    // A caret move raised on an older text would land on the wrong characters: dropped.
    const auto size = static_cast<long long>(editor.text.size());
    const int start = static_cast<int>(std::clamp(std::min(*event.start, *event.end), 0LL, size));
    const int end = static_cast<int>(std::clamp(std::max(*event.start, *event.end), 0LL, size));
    if (start != editor.start || end != editor.end) {
      editor.start = start;
      editor.end = end;
      changed(editor);
    }
  } else if (action == "finish") {
    finish(state);
  } else if (action == "back") {
    state.editor.reset();
  }
}

Json present_editor(const Editor& editor) {
  Json keys = Json::array();
  for (int key = 0; key < kKeyCount; ++key) {
    const std::string label =
        key >= kCharKeys
            ? std::string(facts::kWideKeys[static_cast<std::size_t>(key - kCharKeys)].label)
            : to_utf8(std::u16string(1, key_char(editor, key)));
    keys.push_back({{"label", label}, {"enabled", key_enabled(editor, key)}});
  }
  const std::u16string shown =
      editor.field == kPasswordField ? std::u16string(editor.text.size(), kMask) : editor.text;
  return {{"field", editor.field},  {"text", to_utf8(shown)},      {"start", editor.start},
          {"end", editor.end},      {"revision", editor.revision}, {"key", editor.key},
          {"keys", std::move(keys)}};
}

}  // namespace host::pages
