/*
 * Turns a menu session into JSON and back, and checks that the positions stored in it point at
 * something. Loading fills a fresh State member by member and returns it only if consistent()
 * accepts the whole; saving writes the members without calling that check. The editor's text is
 * UTF-16 in memory and UTF-8 in the JSON, so both directions pass through the two converters at
 * the end, which replace what they cannot decode instead of failing.
 */
#include "host/engine/state.hpp"

#include <algorithm>

namespace host {

// In these four types a member missing from the JSON keeps its default from the struct, so a Frame
// without "entry" loads with -1. A member of the wrong type still throws, which state_from_json
// turns into a refusal.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Entry, rule, map, options)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Frame, page, selected, scroll, previous, direction,
                                                selection_epoch, entry, history_entry)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Pending, index, entry, adding)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Applying, revision, started, entry)

bool consistent(const State& s) {
  const int games = static_cast<int>(s.rotation.size());
  if (s.frames.empty() || s.rotation.size() > kMaxGames) return false;
  // While a game is being added, the pickers stand over the new entry, one past the rotation.
  const int entries = games + (s.pending && s.pending->adding ? 1 : 0);
  for (const Frame& frame : s.frames) {
    // With 3 games an entry may be -1 to 2; while a game is being added, 3 passes too.
    if (frame.selected < 0 || frame.scroll < 0 || frame.entry < -1 || frame.entry >= entries ||
        frame.history_entry < 0)
      return false;
  }
  if (s.pending && (s.pending->index < 0 || s.pending->index > games)) return false;
  if (s.editor) {
    const Editor& e = *s.editor;
    const int size = static_cast<int>(e.text.size());
    // The field must be the row of one of the edited fields, since a number merely within some
    // range could name a row without text.
    if (std::none_of(
            facts::kEditedFields.begin(), facts::kEditedFields.end(),
            [&](const facts::EditedField& field) { return facts::edited_row(field) == e.field; })) {
      return false;
    }
    if (e.key < 0 || e.key >= kKeyboardKeys) return false;
    // Both ends count UTF-16 units and may equal the size, which is the position after the last
    // character. Their order is not checked here.
    if (e.start < 0 || e.end < 0 || e.start > size || e.end > size) return false;
  }
  return true;
}

Json to_json(const State& s) {
  Json out = {{"frames", s.frames},
              {"draft", to_json(s.draft)},
              {"password", s.password},
              {"rotation", s.rotation},
              {"details", s.details},
              {"settings_revision", s.settings_revision},
              {"applied_revision", s.applied_revision},
              {"apply_error", s.apply_error},
              // What events ask of the shell is no longer kept in the state; the members
              // stay, unset, for the readers of older versions.
              {"apply_requested", false},
              {"restore_requested", 0},
              {"state_error", s.state_error},
              {"id", s.id},
              {"change", s.change},
              {"changes", s.changes},
              {"sequences", s.sequences},
              {"last_seen", s.last_seen},
              {"revision", s.revision},
              {"shown", s.shown},
              {"epoch", s.epoch},
              {"screen_key", s.screen_key}};
  // The three optional parts are written as null when unset. state_from_json requires the keys
  // "pending" and "editor" to be present, so leaving them out would make the stored state
  // unreadable.
  out["pending"] = s.pending ? Json(*s.pending) : Json(nullptr);
  out["applying"] = s.applying ? Json(*s.applying) : Json(nullptr);
  if (s.editor) {
    const Editor& e = *s.editor;
    out["editor"] = {{"field", e.field}, {"text", to_utf8(e.text)}, {"start", e.start},
                     {"end", e.end},     {"revision", e.revision},  {"key", e.key},
                     {"shift", e.shift}};
  } else {
    out["editor"] = nullptr;
  }
  return out;
}

// Members read with at() are required, and a missing one throws; those read with value() fall back
// to a default when absent but still throw on a wrong type. Both kinds of throw end in the catch
// below as nullopt, so the caller gets a complete state or none.
std::optional<State> state_from_json(const Json& j) {
  try {
    State s;
    j.at("frames").get_to(s.frames);
    if (s.frames.empty()) return std::nullopt;
    auto draft = draft_from_json(j.at("draft"));
    if (!draft) return std::nullopt;
    s.draft = std::move(*draft);
    j.at("password").get_to(s.password);
    j.at("rotation").get_to(s.rotation);
    s.details = j.value("details", Json(nullptr));
    s.settings_revision = j.at("settings_revision").get<long long>();
    s.applied_revision = j.at("applied_revision").get<long long>();
    s.apply_error = j.value("apply_error", "");
    // Members of older versions' states, unset once stored; read only to refuse what they refused.
    if (!j.value("apply_requested", Json(false)).is_boolean()) return std::nullopt;
    if (j.value("restore_requested", 0LL) < 0) return std::nullopt;
    s.state_error = j.value("state_error", "");
    j.at("id").get_to(s.id);
    s.change = j.at("change").get<long long>();
    j.at("changes").get_to(s.changes);
    j.at("sequences").get_to(s.sequences);
    j.at("last_seen").get_to(s.last_seen);
    s.revision = j.at("revision").get<long long>();
    s.shown = j.value("shown", "");
    s.epoch = j.value("epoch", 0LL);
    s.screen_key = j.value("screen_key", "");
    if (const Json& p = j.at("pending"); !p.is_null()) s.pending = p.get<Pending>();
    if (const Json a = j.value("applying", Json()); !a.is_null()) s.applying = a.get<Applying>();
    if (const Json& e = j.at("editor"); !e.is_null()) {
      Editor editor;
      editor.field = e.at("field").get<int>();
      // Converted before consistent() runs, because start and end are compared with the length in
      // UTF-16 units, not in bytes.
      editor.text = to_utf16(e.at("text").get<std::string>());
      editor.start = e.at("start").get<int>();
      editor.end = e.at("end").get<int>();
      editor.revision = e.at("revision").get<long long>();
      editor.key = e.at("key").get<int>();
      editor.shift = e.at("shift").get<bool>();
      s.editor = editor;
    }
    if (!consistent(s)) return std::nullopt;
    return s;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

std::u16string to_utf16(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  // Each round consumes at least one byte, so malformed input cannot stall the loop. A byte that
  // starts no sequence keeps the initial U+FFFD and length 1.
  while (p < end) {
    char32_t cp = 0xFFFD;
    int length = 1;
    if (*p < 0x80) {
      cp = *p;
    } else if ((*p & 0xE0) == 0xC0) {
      length = 2;
    } else if ((*p & 0xF0) == 0xE0) {
      length = 3;
    } else if ((*p & 0xF8) == 0xF0) {
      length = 4;
    }
    if (length > 1) {
      // A sequence cut off by the end of the text is replaced byte by byte: a final E2 82 gives
      // two U+FFFD.
      if (end - p < length) {
        length = 1;
      } else {
        // The shift leaves the lead byte's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and
        // 4. For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
        cp = *p & (0x7F >> length);
        for (int i = 1; i < length; ++i) {
          if ((p[i] & 0xC0) != 0x80) {
            cp = 0xFFFD;
            // Stops before the byte that broke the sequence so that it is decoded on its own: E2
            // 82 41 gives one U+FFFD, then "A".
            length = i;
            break;
          }
          cp = (cp << 6) | (p[i] & 0x3F);
        }
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
      }
    }
    p += length;
    // Beyond 16 bits a surrogate pair is needed: U+1F600 less 0x10000 is 0xF600, which splits into
    // D83D and DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string to_utf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    // The bounds test must come before text[i + 1] is read. A valid pair is joined and its second
    // half skipped; D83D DE00 gives U+1F600 again.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      // The replacement is also one UTF-16 unit when read back, so the editor's stored start and
      // end still fit the text.
      cp = 0xFFFD;  // a lone surrogate
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace host
