// The game settings as operators read them: each value with the label and unit the consoles'
// forms show (all taken from the content file), and what changed between two versions, one
// short text per setting ("Round Time 10 → 15 min.", "rotation 3 → 4 games").
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "host/engine/content.hpp"
#include "host/engine/draft.hpp"

namespace host {

struct SettingLine {
  std::string key;    // "name", "tdm.minutes", "common.friendly_fire", "game 2", …
  std::string label;  // as the console shows it
  std::string value;  // with its unit; the password only as "set" or "none"
};

class SettingsText {
 public:
  explicit SettingsText(const Content& content);

  // A settings document (as Apply writes it) in the order of the consoles' forms, then the
  // rotation's games.
  std::vector<SettingLine> describe(const Json& settings) const;
  // What changed from `before` to `after`; empty when nothing did.
  std::vector<std::string> changes(const Json& before, const Json& after) const;

 private:
  struct Field {
    std::string key;
    std::string label;
    std::string value;  // as shown
    Json raw;           // what decides whether it changed
    std::string unit;   // ending `value`, when it has one
  };
  std::vector<Field> fields(const Json& settings) const;
  std::vector<std::string> games(const Json& settings) const;
  std::string game(const Json& entry) const;
  std::string weapon_list(const WeaponMask& mask) const;
  std::string label(const Json& list, std::size_t index, const std::string& fallback) const;

  const Content& content_;
  std::map<long long, std::string> rules_;    // rule id → name
  std::map<int, std::string> weapons_;        // restriction bit → name
  std::map<long long, std::string> options_;  // map option byte → name
};

}  // namespace host
