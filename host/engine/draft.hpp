// The game settings a session edits, as the consoles' forms show them and Apply writes them
// (with the password and the rotation). Kept as JSON in the state file and the protocol; this
// is the one place that reads and writes that JSON.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"

namespace host {

using common::Json;

// A member that a draft may leave out or hold as null. Either disables the rows bound to it;
// the two are kept apart so that a draft is written back as it was read.
template <class T>
struct Nullable {
  bool present = false;    // the member is there, null or not
  std::optional<T> value;  // only when present

  Nullable() = default;
  Nullable(T v) : present(true), value(std::move(v)) {}  // NOLINT(google-explicit-constructor)
  static Nullable null() {
    Nullable out;
    out.present = true;
    return out;
  }
  T* get() { return value ? &*value : nullptr; }
  const T* get() const { return value ? &*value : nullptr; }
  bool operator==(const Nullable&) const = default;
};

struct TdmSettings {
  long long minutes = 0;
  long long rounds = 0;
  long long tickets = 0;
  bool operator==(const TdmSettings&) const = default;
};

// A bit set of restricted weapons: bit k is bit k % 8 of byte k / 8; bit 0 is the switch.
using WeaponMask = std::vector<int>;
// A common setting: a switch, a number, a weapon mask, or null (std::monostate).
using CommonValue = std::variant<std::monostate, bool, long long, WeaponMask>;
// The common settings by the names the content binds its rows to (`binds.draft`).
using CommonSettings = std::map<std::string, CommonValue>;

struct Draft {
  std::string name;
  long long condition = 0;  // into the content's conditions
  std::string comment;
  Nullable<long long> briefing_minutes;
  Nullable<TdmSettings> tdm;
  Nullable<CommonSettings> common;
  bool operator==(const Draft&) const = default;
};

// A member of the draft's common settings, or nullptr when it has none or not that one.
const CommonValue* common_member(const Draft& draft, const std::string& key);
CommonValue* common_member(Draft& draft, const std::string& key);
// The number a content row binds as the draft's own member ("briefing_minutes"), or nullptr
// when the draft has no such member or holds it as null.
long long* own_number(Draft& draft, const std::string& key);

// The Team Deathmatch value of the draft's "tdm" member `name` ("minutes", …), or nullptr when
// a draft has no such member.
long long* tdm_value(TdmSettings& tdm, std::string_view name);

// Whether a weapon mask has the weapon restrictions switched on.
bool restriction_switch_on(const WeaponMask& mask);

// As much of a weapon mask as a settings document of any version holds: bytes that are not
// whole numbers count as 0, anything but a list as no mask.
WeaponMask weapon_mask_of(const Json& value);

Json to_json(const Draft& draft);
// A draft as this tool writes it; the error says the first place where `json` does not fit.
common::Result<Draft> draft_from_json(const Json& json);
// The same, and it has the shape of `like`: the same members, lists of the same length, the
// same kinds of values (settings restored from another version of the tool, or edited by hand).
common::Result<Draft> draft_from_json(const Json& json, const Draft& like);

}  // namespace host
