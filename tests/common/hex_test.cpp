/*
 * Checks bytes written as hex, random hex text, and the test for lowercase hex, which also judges
 * the random text.
 */
#include "common/hex.hpp"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

namespace {

TEST(Hex, TwoLowercaseDigitsAByteMostSignificantFirst) {
  const std::array<unsigned char, 6> bytes = {0x00, 0x01, 0x0f, 0x10, 0xa5, 0xff};
  EXPECT_EQ(common::to_hex(bytes), "00010f10a5ff");
  EXPECT_EQ(common::to_hex(std::vector<unsigned char>{}), "");
}

TEST(Hex, RandomHexHasTwoDigitsAByteAndDiffersEachTime) {
  std::set<std::string> seen;
  for (int i = 0; i < 8; ++i) {
    const std::optional<std::string> digits = common::random_hex(16);
    // Sixteen bytes are 128 random bits, so a repeat among eight draws would mean a broken source
    // rather than chance.
    ASSERT_TRUE(digits.has_value());
    EXPECT_EQ(digits->size(), 32u);
    EXPECT_TRUE(common::is_lower_hex(*digits)) << *digits;
    seen.insert(*digits);
  }
  EXPECT_EQ(seen.size(), 8u);
}

TEST(Hex, OnlyLowercaseDigitsAreHex) {
  // The last text is given its length to keep the zero byte: cut at "a" it would pass as hex.
  const std::vector<std::pair<std::string_view, bool>> cases = {
      {"0123456789abcdef", true},
      {"", true},
      {"00ff", true},
      {"00FF", false},
      {"0g", false},
      {"0a f", false},
      {"0x1f", false},
      {std::string_view("a\0b", 3), false},
  };
  for (const auto& [text, hex] : cases) EXPECT_EQ(common::is_lower_hex(text), hex) << text;
}

}  // namespace
