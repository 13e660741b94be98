/*
 * Converts a draft to JSON and back and gives access to single settings by name. Reading walks the
 * members by key, hands each to a reader for its type and passes down the path reached, so that a
 * failure names the exact place; the first failure ends the reading. Writing tells apart three
 * states of an optional member: absent, null and holding a value. The reading overload that takes
 * a second draft first demands the same shape as that draft.
 */
#include "host/engine/draft.hpp"

#include <algorithm>
#include <climits>
#include <iterator>
#include <type_traits>

#include "host/content_facts.hpp"

namespace host {

namespace {

constexpr const char* kBriefingMinutes = "briefing_minutes";
// Reading, writing and lookup by name all run over this table, so an entry added here also becomes
// a member that tdm_at() requires in its input.
constexpr std::pair<const char*, long long TdmSettings::*> kTdmFields[] = {
    {"minutes", &TdmSettings::minutes},
    {"rounds", &TdmSettings::rounds},
    {"tickets", &TdmSettings::tickets}};

// The wording serves twice: it goes into messages, and shape_fault() compares it to tell kinds
// apart. Integers are tested before the final "a number", which is thus left for fractions.
const char* kind_of(const Json& value) {
  if (value.is_boolean()) return "a switch";
  if (value.is_number_integer()) return "a whole number";
  if (value.is_string()) return "a text";
  if (value.is_array()) return "a list";
  if (value.is_object()) return "a group";
  if (value.is_null()) return "empty";
  return "a number";
}

std::string place(const std::string& at) { return at.empty() ? "the settings" : "\"" + at + "\""; }

std::string member_path(const std::string& at, const std::string& key) {
  return at.empty() ? key : at + "." + key;
}

std::string mismatch(const std::string& at, const Json& value, const char* held) {
  return place(at) + " is " + kind_of(value) + " where the draft holds " + held;
}

// The first place where `value` does not have the shape of `model` (the same members, lists of
// the same length, the same kinds of values), or empty.
std::string shape_fault(const Json& model, const Json& value, const std::string& at) {
  // Compared as strings, since comparing the two pointers would not compare the texts. A null in
  // the model matches only null.
  if (std::string(kind_of(model)) != kind_of(value)) return mismatch(at, value, kind_of(model));
  if (model.is_object()) {
    for (const auto& [key, member] : model.items()) {
      const std::string path = member_path(at, key);
      if (!value.contains(key)) return "\"" + path + "\" is missing";
      if (auto fault = shape_fault(member, value[key], path); !fault.empty()) return fault;
    }
    for (const auto& [key, _] : value.items()) {
      if (!model.contains(key))
        return "\"" + member_path(at, key) + "\" is not a setting of this host";
    }
  } else if (model.is_array()) {
    // A model mask of 15 entries against a value of 14 gives: "common.weapon_mask" holds 14
    // values, not 15.
    if (model.size() != value.size())
      return place(at) + " holds " + std::to_string(value.size()) + " values, not " +
             std::to_string(model.size());
    for (std::size_t i = 0; i < model.size(); ++i) {
      if (auto fault = shape_fault(model[i], value[i], at + "[" + std::to_string(i) + "]");
          !fault.empty()) {
        return fault;
      }
    }
  }
  return {};
}

// A whole number that fits `long long` (JSON also has unsigned ones beyond it).
std::optional<long long> whole_number(const Json& value) {
  if (!value.is_number_integer()) return std::nullopt;
  // 9223372036854775808, one above LLONG_MAX, is held as unsigned and would not survive the
  // conversion below.
  if (value.is_number_unsigned() && value.get<unsigned long long>() > LLONG_MAX)
    return std::nullopt;
  return value.get<long long>();
}

common::Result<long long> number_at(const Json& value, const std::string& at) {
  if (const auto number = whole_number(value)) return *number;
  if (value.is_number_integer()) return common::fail(place(at) + " is too large a number");
  return common::fail(mismatch(at, value, "a whole number"));
}

common::Result<std::string> text_at(const Json& value, const std::string& at) {
  if (value.is_string()) return value.get<std::string>();
  return common::fail(mismatch(at, value, "a text"));
}

// The caller has made sure that `value` is an array. Entries must fit an int, or the cast below
// would change them.
common::Result<WeaponMask> mask_at(const Json& value, const std::string& at) {
  WeaponMask mask;
  mask.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Every poll reads the stored mask: the byte's place is spelled out only for a fault.
    const auto byte = whole_number(value[i]);
    if (!byte || *byte < INT_MIN || *byte > INT_MAX) {
      const std::string item = at + "[" + std::to_string(i) + "]";
      // number_at() is bound to fail here, as it rests on the same whole_number(); it is called
      // for its message.
      if (!byte) return common::fail(number_at(value[i], item).error());
      return common::fail(place(item) + " is too large a number");
    }
    mask.push_back(static_cast<int>(*byte));
  }
  return mask;
}

common::Result<CommonValue> common_value_at(const Json& value, const std::string& at) {
  if (value.is_null()) return CommonValue{};
  if (value.is_boolean()) return CommonValue{value.get<bool>()};
  if (value.is_array()) return mask_at(value, at);
  if (value.is_number_integer()) return number_at(value, at);
  return common::fail(place(at) + " is " + kind_of(value) +
                      " where the draft holds a switch, a whole number or a list");
}

// Reads a member with `read` into `out`.
template <class T, class Read>
common::Status read_into(const Json& value, const std::string& at, T& out, Read read) {
  auto read_value = read(value, at);
  if (!read_value) return common::fail(read_value.error());
  // Reached only on success, so a failed read leaves `out` as it was.
  out = std::move(*read_value);
  return {};
}

// The same for a member that may be null.
template <class T, class Read>
common::Status nullable_at(const Json& value, const std::string& at, Nullable<T>& out, Read read) {
  if (!value.is_null()) return read_into(value, at, out, read);
  // Null is not the same as absent: put() leaves an absent member out of the JSON, and a key that
  // is absent from the input never reaches this function.
  out = Nullable<T>::null();
  return {};
}

common::Result<TdmSettings> tdm_at(const Json& value, const std::string& at) {
  if (!value.is_object()) return common::fail(mismatch(at, value, "a group"));
  TdmSettings tdm;
  // Each table entry must be there; with the check for extra keys below, the group holds exactly
  // the table's members.
  for (const auto& [key, field] : kTdmFields) {
    const std::string path = member_path(at, key);
    if (!value.contains(key)) return common::fail("\"" + path + "\" is missing");
    if (auto read = read_into(value[key], path, tdm.*field, number_at); !read)
      return common::fail(read.error());
  }
  for (const auto& [key, _] : value.items()) {
    if (std::none_of(std::begin(kTdmFields), std::end(kTdmFields),
                     [&](const auto& field) { return key == field.first; }))
      return common::fail("\"" + member_path(at, key) + "\" is not a setting of this host");
  }
  return tdm;
}

common::Result<CommonSettings> common_at(const Json& value, const std::string& at) {
  if (!value.is_object()) return common::fail(mismatch(at, value, "a group"));
  CommonSettings common;
  // Any key is accepted here, unlike in tdm_at(). common[key] creates the entry before it is read,
  // but a failure drops the whole group.
  for (const auto& [key, member] : value.items()) {
    if (auto read = read_into(member, member_path(at, key), common[key], common_value_at); !read)
      return common::fail(read.error());
  }
  return common;
}

Json to_json(const CommonValue& value) {
  return std::visit(
      [](const auto& v) -> Json {
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::monostate>) {
          return nullptr;
        } else {
          return v;
        }
      },
      value);
}

template <class T, class Write>
void put(Json& out, const char* key, const Nullable<T>& member, Write write) {
  if (member.present) out[key] = member.value ? write(*member.value) : Json(nullptr);
}

// One body serves const and mutable drafts; the pointer leads into the draft's own map. The result
// is nullptr when the draft holds no common group or the group lacks the key.
template <class D>
auto* find_common(D& draft, const std::string& key) {
  auto* common = draft.common.get();
  // Without a group the iterator is an empty one that is never compared, because the test below
  // looks at `common` first.
  const auto found = common ? common->find(key) : decltype(common->find(key)){};
  return common && found != common->end() ? &found->second : nullptr;
}

}  // namespace

const CommonValue* common_member(const Draft& draft, const std::string& key) {
  return find_common(draft, key);
}

CommonValue* common_member(Draft& draft, const std::string& key) { return find_common(draft, key); }

// Answers only to "briefing_minutes": any other key, "condition" included, gives nullptr.
long long* own_number(Draft& draft, const std::string& key) {
  return key == kBriefingMinutes ? draft.briefing_minutes.get() : nullptr;
}

long long* tdm_value(TdmSettings& tdm, std::string_view name) {
  for (const auto& [key, field] : kTdmFields) {
    if (name == key) return &(tdm.*field);
  }
  return nullptr;
}

// The switch is looked for in the first byte of the mask, and an empty mask counts as off.
bool restriction_switch_on(const WeaponMask& mask) {
  return !mask.empty() && (mask[0] & (1 << facts::kRestrictionSwitchBit)) != 0;
}

// More lenient than mask_at(): an entry that is no integer becomes 0 instead of a failure, so
// later bytes keep their index. Bit 118, for instance, stays in byte 14 (118 / 8) at position 6.
WeaponMask weapon_mask_of(const Json& value) {
  WeaponMask mask;
  if (!value.is_array()) return mask;
  for (const Json& byte : value) mask.push_back(byte.is_number_integer() ? byte.get<int>() : 0);
  return mask;
}

Json to_json(const Draft& draft) {
  Json out = {{"name", draft.name}, {"condition", draft.condition}, {"comment", draft.comment}};
  put(out, kBriefingMinutes, draft.briefing_minutes, [](long long v) { return Json(v); });
  put(out, "tdm", draft.tdm, [](const TdmSettings& tdm) {
    Json members = Json::object();
    for (const auto& [key, field] : kTdmFields) members[key] = tdm.*field;
    return members;
  });
  put(out, "common", draft.common, [](const CommonSettings& common) {
    Json members = Json::object();
    for (const auto& [key, value] : common) members[key] = to_json(value);
    return members;
  });
  return out;
}

common::Result<Draft> draft_from_json(const Json& json) {
  if (!json.is_object()) return common::fail(mismatch("", json, "a group"));
  Draft draft;
  // Checked up front, since the loop below sees only keys that exist. The other three members may
  // be absent.
  for (const char* key : {"name", "condition", "comment"}) {
    if (!json.contains(key)) return common::fail("\"" + std::string(key) + "\" is missing");
  }
  for (const auto& [key, value] : json.items()) {
    common::Status read;
    if (key == "name") {
      read = read_into(value, key, draft.name, text_at);
    } else if (key == "comment") {
      read = read_into(value, key, draft.comment, text_at);
    } else if (key == "condition") {
      read = read_into(value, key, draft.condition, number_at);
    } else if (key == kBriefingMinutes) {
      read = nullable_at(value, key, draft.briefing_minutes, number_at);
    } else if (key == "tdm") {
      read = nullable_at(value, key, draft.tdm, tdm_at);
    } else if (key == "common") {
      read = nullable_at(value, key, draft.common, common_at);
    } else {
      read = common::fail("\"" + key + "\" is not a setting of this host");
    }
    if (!read) return common::fail(read.error());
  }
  return draft;
}

// `like` fixes which members exist, how long the mask is and which members are null: a null there
// cannot be given a value. Shape alone does not bound numbers, so the second step still finds
// those that are too large.
common::Result<Draft> draft_from_json(const Json& json, const Draft& like) {
  if (auto fault = shape_fault(to_json(like), json, ""); !fault.empty()) return common::fail(fault);
  return draft_from_json(json);
}

}  // namespace host
