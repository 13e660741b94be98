// The draft's one conversion to and from JSON: what it keeps (absent and null apart, common
// settings by any name the content binds), what it refuses and with which words, and the
// operator texts of a restore whose settings do not have the draft's shape.
#include "host/engine/draft.hpp"

#include <gtest/gtest.h>

#include "host/engine/engine.hpp"
#include "host/engine/restore.hpp"
#include "tests/host/session_harness.hpp"

namespace {

using host::Json;

// Built on first use and shared as const by the cases, so they all start from the same draft and
// none can change it for another.
const host::State& fresh() {
  static const host::State state = host::initial_state(host_test::fixture_content(), "state-1", 1);
  return state;
}

// The fresh draft with `patch` applied (RFC 7386: null removes a member).
Json draft_with(const Json& patch) {
  // A merge patch goes into nested groups member by member but replaces a list whole: {"common":
  // {"weapon_mask": [1, 255]}} leaves the other common settings alone and makes the mask two bytes
  // long.
  Json draft = host::to_json(fresh().draft);
  draft.merge_patch(patch);
  return draft;
}

// The fresh draft holding the member at `pointer` as null.
Json draft_with_null(const char* pointer) {
  // A merge patch cannot do this, because there null means removal. Writing through a pointer
  // stores the null itself, which the cases need to tell "null" from "absent".
  Json draft = host::to_json(fresh().draft);
  draft[Json::json_pointer(pointer)] = nullptr;
  return draft;
}

// A draft that must survive reading and writing unchanged; the name becomes part of the test's
// name.
struct Kept {
  const char* name;
  Json draft;
};

class Keeps : public testing::TestWithParam<Kept> {};

TEST_P(Keeps, WritesBackWhatItRead) {
  const Json& draft = GetParam().draft;
  const auto read = host::draft_from_json(draft);
  ASSERT_TRUE(read.has_value()) << read.error();
  // Comparing the texts is stricter than comparing the values: 7 and 7.0 are equal as JSON values
  // but are written differently.
  EXPECT_EQ(host::to_json(*read).dump(), draft.dump());
}

// The optional members come in pairs, once null and once absent, because a reader that merged the
// two would still pass one of them. The last cases show that reading checks neither the names of
// the common settings ("fog" is kept) nor the length of the weapon mask; RestoreRefuses below
// turns down both.
INSTANTIATE_TEST_SUITE_P(
    Draft, Keeps,
    testing::Values(
        Kept{"the fresh draft", draft_with(Json::object())},
        Kept{"briefing time null", draft_with_null("/briefing_minutes")},
        Kept{"briefing time absent", draft_with({{"briefing_minutes", nullptr}})},
        Kept{"tdm null", draft_with_null("/tdm")},
        Kept{"tdm absent", draft_with({{"tdm", nullptr}})},
        Kept{"common null", draft_with_null("/common")},
        Kept{"common absent", draft_with({{"common", nullptr}})},
        Kept{"a common setting null", draft_with_null("/common/lock_on")},
        Kept{"a common setting absent", draft_with({{"common", {{"lock_on", nullptr}}}})},
        Kept{"a common setting of another content", draft_with({{"common", {{"fog", 7}}}})},
        Kept{"a shorter weapon mask", draft_with({{"common", {{"weapon_mask", {1, 255}}}}})},
        Kept{"an empty weapon mask", draft_with({{"common", {{"weapon_mask", Json::array()}}}})}),
    [](const auto& info) { return host_test::test_name(info.param.name); });

// Shared by both refusing suites; the error is compared word for word, so a change to the
// operator's text must be made here too.
struct Refused {
  const char* name;
  Json draft;
  const char* error;
};

class Refuses : public testing::TestWithParam<Refused> {};

TEST_P(Refuses, SayingWhereItDoesNotFit) {
  const auto read = host::draft_from_json(GetParam().draft);
  // An error can be read only where there is no value, so an accepted draft ends the test here.
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error(), GetParam().error);
}

// The path in each text is built from the members passed on the way down, as in
// "common.weapon_mask[1]" for the second byte. The two size cases sit at different limits: 1ULL <<
// 63 is one more than the largest signed 64-bit number, while 1LL << 40 fits that type and is too
// large only for a byte.
INSTANTIATE_TEST_SUITE_P(
    Draft, Refuses,
    testing::Values(
        Refused{"not a group", Json::array(),
                "the settings is a list where the draft holds a group"},
        Refused{"no name", draft_with({{"name", nullptr}}), "\"name\" is missing"},
        Refused{"a name that is a number", draft_with({{"name", 5}}),
                "\"name\" is a whole number where the draft holds a text"},
        Refused{"a condition that is a fraction", draft_with({{"condition", 1.5}}),
                "\"condition\" is a number where the draft holds a whole number"},
        Refused{"a condition beyond any whole number", draft_with({{"condition", 1ULL << 63}}),
                "\"condition\" is too large a number"},
        Refused{"a weapon mask byte beyond any byte",
                draft_with({{"common", {{"weapon_mask", {1LL << 40}}}}}),
                "\"common.weapon_mask[0]\" is too large a number"},
        Refused{"tdm without rounds", draft_with({{"tdm", {{"rounds", nullptr}}}}),
                "\"tdm.rounds\" is missing"},
        Refused{"tdm with a member of another tool", draft_with({{"tdm", {{"lives", 3}}}}),
                "\"tdm.lives\" is not a setting of this host"},
        Refused{"tdm as a list", draft_with({{"tdm", {1, 2, 3}}}),
                "\"tdm\" is a list where the draft holds a group"},
        Refused{"a common setting that is a text", draft_with({{"common", {{"lock_on", "yes"}}}}),
                "\"common.lock_on\" is a text where the draft holds a switch, a whole number or "
                "a list"},
        Refused{"a weapon mask byte that is a switch",
                draft_with({{"common", {{"weapon_mask", {0, true}}}}}),
                "\"common.weapon_mask[1]\" is a switch where the draft holds a whole number"},
        Refused{"a member of another tool", draft_with({{"map", 3}}),
                "\"map\" is not a setting of this host"}),
    [](const auto& info) { return host_test::test_name(info.param.name); });

// Settings brought back from the history must have the draft's shape, member by member; the
// operator reads why not.
class RestoreRefuses : public testing::TestWithParam<Refused> {};

TEST_P(RestoreRefuses, SettingsOfAnotherShape) {
  Json settings = GetParam().draft;
  const Json document = host::settings_document(fresh());
  // A settings document holds these three members besides the draft's own. Taking them from a
  // valid document leaves the draft's shape as the one thing that can be refused.
  for (const char* key : {"password", "rotation", "revision"}) settings[key] = document[key];
  const auto restored =
      host::restore_settings(fresh(), settings, host_test::fixture_content(), {}, "test", 2);
  ASSERT_FALSE(restored.has_value());
  EXPECT_EQ(restored.error(), GetParam().error);
}

// Restoring is stricter than reading a draft. An absent or null briefing time, a two-byte mask and
// the unknown setting "fog" all pass draft_from_json in the cases above, but here they are held
// against the fresh state: its members must be present, hold the same kind of value, and the mask
// must have 32 bytes.
INSTANTIATE_TEST_SUITE_P(
    Draft, RestoreRefuses,
    testing::Values(
        Refused{"a member missing", draft_with({{"briefing_minutes", nullptr}}),
                "\"briefing_minutes\" is missing"},
        Refused{"null where the draft holds a number", draft_with_null("/briefing_minutes"),
                "\"briefing_minutes\" is empty where the draft holds a whole number"},
        Refused{"a text where the draft holds a number", draft_with({{"tdm", {{"minutes", "10"}}}}),
                "\"tdm.minutes\" is a text where the draft holds a whole number"},
        Refused{"a mask of another length", draft_with({{"common", {{"weapon_mask", {1, 2}}}}}),
                "\"common.weapon_mask\" holds 2 values, not 32"},
        Refused{"a switch where the draft holds a number",
                draft_with({{"common", {{"idle_minutes", true}}}}),
                "\"common.idle_minutes\" is a switch where the draft holds a whole number"},
        Refused{"a common setting the host does not have", draft_with({{"common", {{"fog", 7}}}}),
                "\"common.fog\" is not a setting of this host"}),
    [](const auto& info) { return host_test::test_name(info.param.name); });

}  // namespace
