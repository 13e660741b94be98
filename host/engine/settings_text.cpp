/*
 * Puts settings documents into words, either as a list of labelled values or as the differences
 * between two documents. The constructor collects the names of rules, weapons and map options from
 * the content's screens. From then on fields() turns a document into keyed entries that hold both
 * the shown text and the raw value, and games() words the rotation. describe() lists both, while
 * changes() pairs the fields by key, compares their raw values and compares the games place by
 * place.
 */
#include "host/engine/settings_text.hpp"

#include <algorithm>

#include "host/engine/catalog.hpp"
#include "host/engine/rotation.hpp"
#include "host/engine/settings_forms.hpp"

namespace host {

namespace {

constexpr const char* kArrow = " → ";
constexpr std::size_t kShownTextChars = 40;  // of a comment or name in a change
constexpr std::size_t kListedWeapons = 4;    // named in one change, the rest counted

// The limit counts UTF-16 units, not bytes, so a text with accented letters is not cut earlier
// than a plain one. The default limit leaves any text whole.
std::string quoted(const std::string& text, std::size_t limit = std::string::npos) {
  const std::u16string wide = to_utf16(text);
  if (wide.size() <= limit) return "\"" + text + "\"";
  return "\"" + to_utf8(wide.substr(0, limit)) + "…\"";
}

// Only exactly 1 takes the singular, so an empty rotation reads "0 games".
std::string count_of(std::size_t count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Six names with a limit of 4 give the first four and then " and 2 more". Passing the number of
// names as the limit lists them all.
std::string joined(const std::vector<std::string>& names, std::size_t limit) {
  std::string out;
  for (std::size_t i = 0; i < names.size() && i < limit; ++i) out += (i ? ", " : "") + names[i];
  if (names.size() > limit) out += " and " + std::to_string(names.size() - limit) + " more";
  return out;
}

// The restriction bits set in a weapon mask, without bit 0 (the switch).
std::vector<int> restricted_bits(const WeaponMask& mask) {
  // An index counts bits across the bytes, lowest bit first: bit 2 of byte 1 is 1 * 8 + 2 = 10.
  // The result is in ascending order and does not depend on trailing zero bytes, so two masks that
  // differ only in length compare as equal.
  std::vector<int> bits;
  for (std::size_t byte = 0; byte < mask.size(); ++byte) {
    const int value = mask[byte];
    for (int bit = 0; bit < 8; ++bit) {
      const int index = static_cast<int>(byte) * 8 + bit;
      if (index > 0 && (value & (1 << bit)) != 0) bits.push_back(index);
    }
  }
  return bits;
}

std::string value_text(const Json& value) {
  if (value.is_boolean()) return value.get<bool>() ? "on" : "off";
  if (value.is_string()) return quoted(value.get<std::string>());
  if (value.is_null()) return "none";
  return value.dump();
}

}  // namespace

// The screen's name decides what its rows are taken for. A weapon or option met on several screens
// keeps the label read last.
SettingsText::SettingsText(const Content& content) : content_(content) {
  for (const auto& [name, screen] : content.screens().items()) {
    if (name == "rules") {
      for (const Json& row : screen_rows(screen)) {
        // Rows of the rule list whose link is not a rule's are passed over.
        if (const auto rule = pages::rule_of_link(text_of(row, "link"))) {
          rules_[*rule] = text_of(row, "label");
        }
      }
    } else if (name.starts_with("weapons-") && !name.starts_with("weapons-dp-")) {
      for (const Json& row : screen_rows(screen)) {
        if (const int bit = pages::restriction_bit(row); bit >= 0)
          weapons_[bit] = text_of(row, "label");
      }
    } else if (name.starts_with("options-")) {
      for (const Json& row : screen_rows(screen)) {
        const Json& limits = member_of(row, "limits");
        // Only positive option values are kept. A value of 0 would pass the bit test in game() for
        // every entry and be named with each of them.
        if (limits.is_object() && int_of(limits, "optionByte") > 0) {
          options_[int_of(limits, "optionByte")] = text_of(row, "label");
        }
      }
    }
  }
}

// Covers a missing list, an index past its end and an element that is not text, all with the
// fallback, so content that lacks labels still gives readable output.
std::string SettingsText::label(const Json& list, std::size_t index,
                                const std::string& fallback) const {
  if (list.is_array() && index < list.size() && list[index].is_string())
    return list[index].get<std::string>();
  return fallback;
}

std::string SettingsText::weapon_list(const WeaponMask& mask) const {
  std::vector<std::string> names;
  for (const int bit : restricted_bits(mask)) {
    const auto it = weapons_.find(bit);
    // A bit the content has no label for is named by its number, so it is not lost from the list.
    names.push_back(it != weapons_.end() ? it->second : "weapon " + std::to_string(bit));
  }
  return names.empty() ? "none" : joined(names, names.size());
}

// Settings missing from the document are mostly skipped, and a document that is not an object
// gives no fields. Each field's key is what changes() matches on, so a key has to be unique and
// the same for both documents. A field with a unit must have a value that ends in one blank and
// that unit, because changes() cuts it off by length.
std::vector<SettingsText::Field> SettingsText::fields(const Json& settings) const {
  std::vector<Field> out;
  if (!settings.is_object()) return out;
  const Json& texts = content_.page_texts();
  const Json room = texts.value("roomLabels", Json());
  auto add = [&](std::string key, std::string label, std::string value, Json raw,
                 std::string unit = {}) {
    out.push_back(
        {std::move(key), std::move(label), std::move(value), std::move(raw), std::move(unit)});
  };

  // A room row's label by its role, which is also the key of its setting.
  auto room_label = [&](std::string_view role) {
    return label(room, static_cast<std::size_t>(facts::row_of(facts::kRoomRows, role)),
                 std::string(role));
  };
  if (settings.contains("name"))
    add("name", room_label("name"), value_text(settings["name"]), settings["name"]);
  // A missing password counts as an empty one. The shown value says only whether one is set, while
  // the raw value is kept so that changes() can notice a replacement.
  const Json password = settings.value("password", Json(""));
  add("password", room_label("password"), password == Json("") ? "none" : "set", password);
  if (settings.contains("condition")) {
    const Json& condition = settings["condition"];
    const Json conditions = texts.value("conditions", Json());
    std::string shown = value_text(condition);
    // A negative number is kept out of the conversion to an unsigned index. A number past the end
    // of the list is shown as the number itself.
    if (condition.is_number_integer() && condition.get<long long>() >= 0) {
      shown = label(conditions, condition.get<std::size_t>(), shown);
    }
    add("condition", room_label("condition"), shown, condition);
  }
  if (settings.contains("comment")) {
    add("comment", room_label("comment"), value_text(settings["comment"]), settings["comment"]);
  }

  // The Team Deathmatch form's values with its units.
  if (const Json tdm = settings.value("tdm", Json()); tdm.is_object()) {
    const Json labels = texts.value("tdmLabels", Json()), units = texts.value("tdmUnits", Json());
    for (int field = 0; field < facts::kTdmValues; ++field) {
      const std::string member = pages::tdm_member(field);
      const auto i = static_cast<std::size_t>(field);
      if (!tdm.contains(member)) continue;
      // The unit goes only with a number; a value of another type is shown bare and its field has
      // no unit.
      std::string unit = tdm[member].is_number() ? label(units, i, "") : "";
      const std::string shown = value_text(tdm[member]) + (unit.empty() ? "" : " " + unit);
      add(std::string(facts::kTdmRows.at(i)), label(labels, i, member), shown, tdm[member],
          std::move(unit));
    }
  }

  // The common form's rows, in its order, labelled as it labels them.
  const Json* common_screen = content_.screen("common-readonly");
  // A named array, because common_rows is a reference and needs something that lives as long as it
  // does when the screen is missing.
  const Json no_rows = Json::array();
  const Json& common_rows = common_screen ? screen_rows(*common_screen) : no_rows;
  auto row_label = [&](int row, const std::string& fallback) {
    return row >= 0 && row < static_cast<int>(common_rows.size())
               ? text_of(common_rows[static_cast<std::size_t>(row)], "label", fallback)
               : fallback;
  };
  // A number row's unit as the console shows it (" Players", " min."), after one blank; a row
  // whose 0 has a word ("Disable") is off at 0.
  const Json common_texts = texts.value("common", Json());
  auto row_binds = [&](int row) {
    return common_texts.is_array() && row >= 0 && row < static_cast<int>(common_texts.size())
               ? common_texts[static_cast<std::size_t>(row)].value("binds", Json())
               : Json();
  };
  const Json common = settings.value("common", Json());
  for (const pages::CommonBinding& binding : pages::common_bindings(content_)) {
    // The restriction rows share one mask and cannot be shown as a plain value; they follow after
    // the loop as two fields.
    if (!binding.restriction.empty()) continue;
    const std::string& key = binding.key;
    // The draft's own members are at the top level of the document, the others inside "common".
    const Json& holder = binding.own ? settings : common;
    if (!holder.is_object() || !holder.contains(key)) continue;
    const Json& value = holder[key];
    const Json binds = row_binds(binding.row);
    std::string unit = binding.number && value.is_number() ? text_of(binds, "unit") : "";
    // Drops leading blanks, so " Players" becomes "Players". For a unit of blanks only, or none,
    // the search finds nothing and min() takes the size, which leaves an empty string.
    unit = unit.substr(std::min(unit.find_first_not_of(' '), unit.size()));
    std::string shown = value_text(value) + (unit.empty() ? "" : " " + unit);
    if (value == Json(0) && !text_of(binds, "zero").empty()) {
      shown = "off";
      // "off" carries no unit, so the field must not claim one, or changes() would cut characters
      // from the word itself.
      unit.clear();
    }
    add(binding.own ? key : "common." + key, row_label(binding.row, key), std::move(shown), value,
        std::move(unit));
  }
  if (common.is_object() && common.contains("weapon_mask")) {
    // One mask becomes two fields, the switch and the list of weapons, so that a change to either
    // is reported by itself.
    const WeaponMask mask = weapon_mask_of(common["weapon_mask"]);
    const bool on = restriction_switch_on(mask);
    add("common.weapon_restrictions",
        row_label(pages::common_restriction_row(content_, pages::kRestrictionSwitch),
                  "weapon restrictions"),
        on ? "on" : "off", Json(on));
    // The raw value is the list of bit numbers, not the mask's bytes, which lets changes() work
    // out which weapons were added or taken away.
    Json bits = Json::array();
    for (const int bit : restricted_bits(mask)) bits.push_back(bit);
    add("common.restricted_weapons",
        row_label(pages::common_restriction_row(content_, pages::kRestrictedWeapons),
                  "restricted weapons"),
        weapon_list(mask), std::move(bits));
  }
  return out;
}

// Rules and maps the content does not know are named by number, and a missing one counts as -1.
std::string SettingsText::game(const Json& entry) const {
  if (!entry.is_object()) return "?";
  const long long rule = int_of(entry, "rule", -1), map = int_of(entry, "map", -1);
  const auto rule_name = rules_.find(rule);
  std::string text = rule_name != rules_.end() ? rule_name->second : "rule " + std::to_string(rule);
  const Json* map_record = content_.map(map);
  text += " on " + (map_record ? text_of(*map_record, "name", "map " + std::to_string(map))
                               : "map " + std::to_string(map));
  std::vector<std::string> chosen;
  const long long options = int_of(entry, "options", 0);
  for (const auto& [option, name] : options_) {
    // Every bit of an option has to be set for it to be named: options of 6 match the values 2 and
    // 4, but not 1 or 3.
    if ((options & option) == option) chosen.push_back(name);
  }
  if (!chosen.empty()) text += " (" + joined(chosen, chosen.size()) + ")";
  return text;
}

std::vector<std::string> SettingsText::games(const Json& settings) const {
  std::vector<std::string> out;
  const Json rotation = settings.is_object() ? settings.value("rotation", Json()) : Json();
  if (!rotation.is_array()) return out;
  for (const Json& entry : rotation) out.push_back(game(entry));
  return out;
}

std::vector<SettingLine> SettingsText::describe(const Json& settings) const {
  std::vector<SettingLine> out;
  for (Field& field : fields(settings)) out.push_back({field.key, field.label, field.value});
  const std::vector<std::string> rotation = games(settings);
  out.push_back({"rotation", "Rotation", count_of(rotation.size(), "game", "games")});
  for (std::size_t i = 0; i < rotation.size(); ++i) {
    // Places are counted from 1 in the text, so the first game is "game 1".
    out.push_back({"game " + std::to_string(i + 1), "game " + std::to_string(i + 1), rotation[i]});
  }
  return out;
}

std::vector<std::string> SettingsText::changes(const Json& before, const Json& after) const {
  std::vector<std::string> out;
  const std::vector<Field> old_fields = fields(before);
  for (const Field& field : fields(after)) {
    // Paired by key and not by position, because a setting that only one document has would shift
    // all those after it.
    const auto old = std::find_if(old_fields.begin(), old_fields.end(),
                                  [&](const Field& f) { return f.key == field.key; });
    // A setting the earlier document lacks has no old value to show, so only the new one is given.
    if (old == old_fields.end()) {
      out.push_back(field.label + " " + field.value);
      continue;
    }
    // The raw values are compared, not the texts: two different passwords both read "set" and
    // would otherwise pass as unchanged.
    if (old->raw == field.raw) continue;
    if (field.key == "password") {
      // An empty old password means one was set, an empty new one that it was removed, and two
      // different ones that it was changed. The passwords themselves do not appear in the line.
      out.push_back(field.label + (old->raw == Json("")    ? " set"
                                   : field.raw == Json("") ? " removed"
                                                           : " changed"));
    } else if (field.key == "common.restricted_weapons") {
      std::vector<std::string> locked, unlocked;
      auto name = [&](int bit) {
        const auto it = weapons_.find(bit);
        return it != weapons_.end() ? it->second : "weapon " + std::to_string(bit);
      };
      // The two loops take the difference in each direction. From bits 3 and 7 to bits 7 and 9,
      // weapon 9 is locked and weapon 3 unlocked, while 7 is not mentioned.
      for (const Json& bit : field.raw) {
        if (std::find(old->raw.begin(), old->raw.end(), bit) == old->raw.end())
          locked.push_back(name(bit.get<int>()));
      }
      for (const Json& bit : old->raw) {
        if (std::find(field.raw.begin(), field.raw.end(), bit) == field.raw.end())
          unlocked.push_back(name(bit.get<int>()));
      }
      std::string text = field.label;
      if (!locked.empty()) text += " locked " + joined(locked, kListedWeapons);
      if (!unlocked.empty())
        text += std::string(locked.empty() ? "" : ";") + " unlocked " +
                joined(unlocked, kListedWeapons);
      out.push_back(text);
    } else if (field.key == "name" || field.key == "comment") {
      const auto shown = [](const Json& raw) {
        // Long names and comments are shortened only in this line; the comparison above used the
        // full text.
        return raw.is_string() ? quoted(raw.get<std::string>(), kShownTextChars) : value_text(raw);
      };
      out.push_back(field.label + " " + shown(old->raw) + kArrow + shown(field.raw));
    } else {
      // "10 min." → "15 min." reads as "10 → 15 min.": the unit once, after the new value.
      std::string from = old->value;
      // The unit and the blank before it are cut from the old value: "10 min." has 7 characters,
      // less 4 and 1 leaves "10". With different units both values keep theirs.
      if (!field.unit.empty() && old->unit == field.unit)
        from.resize(from.size() - field.unit.size() - 1);
      out.push_back(field.label + " " + from + kArrow + field.value);
    }
  }
  const std::vector<std::string> old_games = games(before), new_games = games(after);
  // Added or removed games are reported only by this count, since the loop below stops at the
  // shorter rotation.
  if (old_games.size() != new_games.size()) {
    out.push_back("rotation " + std::to_string(old_games.size()) + kArrow +
                  count_of(new_games.size(), "game", "games"));
  }
  // Games are compared by place and by their wording. Removing the first of A, B, C therefore
  // gives the count line, then game 1 from A to B and game 2 from B to C.
  for (std::size_t i = 0; i < std::min(old_games.size(), new_games.size()); ++i) {
    if (old_games[i] != new_games[i]) {
      out.push_back("game " + std::to_string(i + 1) + " " + old_games[i] + kArrow + new_games[i]);
    }
  }
  return out;
}

}  // namespace host
