// Seeded walks through every kind of screen: the key actions, leaning to "confirm" so that a
// walk goes deep (rotation pickers, adding and removing games, the forms), typing and the
// editor's own actions. The same seed always gives the same walk.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "common/json.hpp"

namespace host_test {

class SeededWalk {
 public:
  explicit SeededWalk(unsigned seed) : random_(seed) {}

  // The next event's fields (without instance, sequence and context).
  common::Json next() {
    static const std::vector<const char*> kActions = {
        "up",       "down",       "left",    "right", "confirm",      "confirm",  "confirm",
        "confirm",  "back",       "details", "up",    "previous-tab", "next-tab", "increase",
        "decrease", "erase_back", "space",   "shift", "finish",       "down",     "down"};
    static const std::vector<const char*> kTexts = {"Ab1", "zz 9", "é\u202Eq", "\U0001F600",
                                                    "-_.!?#"};
    if (random_() % 12 == 0) {
      return {{"action", "insert"}, {"text", kTexts[random_() % kTexts.size()]}};
    }
    return {{"action", kActions[random_() % kActions.size()]}};
  }

 private:
  std::mt19937 random_;
};

}  // namespace host_test
