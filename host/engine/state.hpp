// The menu session as the host keeps it: a stack of frames over the draft, the rotation and
// the open editor, plus what the engine derives (revision, epoch) and the bookkeeping that
// keeps events from several consoles apart. It is stored as JSON in the state directory.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/json.hpp"
#include "common/terminal_text.hpp"
#include "host/content_facts.hpp"
#include "host/engine/draft.hpp"

namespace host {

using common::Json;

// The map option that the rotation shows as "DP" (its `vossel` flag).
inline constexpr long long kVosselOption = 2;

struct Entry {
  long long rule = 0;
  long long map = 0;
  long long options = 0;  // the chosen map option's `optionByte`, 0 for the standard game
  bool vossel() const { return (options & kVosselOption) != 0; }
  bool operator==(const Entry&) const = default;
};

// One page on the stack: "room", "rotation", "settings", "tdm", "common", the history's
// "history", "history-entry" and "history-restore", or "catalog/<screen>".
struct Frame {
  std::string page;
  int selected = 0;
  int scroll = 0;
  int previous = -1;              // the row selected before the last move, -1 for none
  int direction = 0;              // +1 down, -1 up, 0 none
  long long selection_epoch = 0;  // host ms of the last move, 0 for none
  int entry = -1;                 // the rotation entry that a picker or the options edit
  long long history_entry = 0;    // the history entry that "history-entry" shows, 0 for none
  bool operator==(const Frame&) const = default;
};

// The rotation entry being edited by the pickers, written back when the choice is complete.
struct Pending {
  int index = 0;
  Entry entry;
  bool adding = false;
  bool operator==(const Pending&) const = default;
};

struct Editor {
  int field = 0;        // the room row edited (facts::kEditedFields)
  std::u16string text;  // UTF-16, as the page counts the selection
  int start = 0;
  int end = 0;
  long long revision = 1;
  int key = 0;  // the focused on-screen key
  bool shift = false;
  bool operator==(const Editor&) const = default;
};

// An Apply under way: the tool that runs it holds the apply lock (store.hpp) until it has
// recorded the outcome, so a record whose lock is free was left by a tool that ended first.
struct Applying {
  long long revision = 0;  // the settings revision being applied
  long long started = 0;   // host ms
  long long entry = 0;     // its history entry (history.hpp), 0 for none
  bool operator==(const Applying&) const = default;
};

struct State {
  std::vector<Frame> frames;  // never empty: the first is "room"
  Draft draft;
  std::string password;  // stays on the host; only its length is presented
  std::vector<Entry> rotation;
  std::optional<Editor> editor;
  Json details = nullptr;  // the tips panel's text while it is open
  std::optional<Pending> pending;

  long long settings_revision = 1;   // moves with every change of draft, password or rotation
  long long applied_revision = 0;    // the settings revision the game server runs with
  std::string apply_error;           // the apply hook's failure, shown until the next change
  std::optional<Applying> applying;  // while the settings file is written and the hook runs
  std::string state_error;  // why the stored state was set aside, shown until the settings change

  // Derived and bookkeeping.
  std::string id;        // names this state file; contexts of another state never match
  long long change = 0;  // counts changes; events carry it back as their context
  std::vector<std::pair<long long, std::string>> changes;  // recent (change, instance)
  std::map<std::string, long long> sequences;              // instance → last sequence applied
  std::map<std::string, long long> last_seen;  // instance → change count when last heard
  long long revision = 1;
  std::string shown;  // digest of the presented menu without its clocks
  long long epoch = 0;
  std::string screen_key;  // identity of the current screen, for epoch

  bool operator==(const State&) const = default;
};

// The most games a rotation holds (from the content).
inline constexpr std::size_t kMaxGames = facts::kRotationGames;
// The keys of the on-screen keyboard: its character keys, then its wide keys.
inline constexpr int kKeyboardKeys =
    static_cast<int>(facts::kPlainKeys.size() + facts::kWideKeys.size());

// What the engine relies on when it indexes with a stored position: the one rule of a valid
// state, checked before every save and after every load.
bool consistent(const State& state);

Json to_json(const State& state);
// Reads a stored state; throws nothing, returns nullopt for anything malformed, including
// positions that point outside what they index (a state edited by hand).
std::optional<State> state_from_json(const Json& json);

// No field takes a format character, and terminals are shown them as escapes.
using common::is_format_character;

// UTF-8 ↔ UTF-16 for the editor; invalid input bytes become U+FFFD.
std::u16string to_utf16(const std::string& text);
std::string to_utf8(const std::u16string& text);

}  // namespace host
