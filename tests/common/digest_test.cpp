#include "common/digest.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Sha256, MatchesTheStandardVectors) {
  EXPECT_EQ(common::to_hex(common::sha256("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(common::to_hex(common::sha256("")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  common::Sha256Builder builder;
  builder.update("a");
  builder.update("bc");
  EXPECT_EQ(builder.finish(), common::sha256("abc"));
}

TEST(Base64, EncodesWithAndWithoutPadding) {
  EXPECT_EQ(common::base64_encode(""), "");
  EXPECT_EQ(common::base64_encode("a"), "YQ==");
  EXPECT_EQ(common::base64_encode("ab"), "YWI=");
  EXPECT_EQ(common::base64_encode("abc"), "YWJj");
  EXPECT_EQ(common::base64_encode("\xff\xfe"), "//4=");
  EXPECT_EQ(common::base64_encode_unpadded("a"), "YQ");
}

TEST(Base64, StrictDecoding) {
  struct Case {
    const char* text;
    bool ok;
    std::string bytes;
  };
  const Case cases[] = {
      {"", true, ""},
      {"YWJj", true, "abc"},
      {"YQ==", true, "a"},
      {"YWI=", true, "ab"},
      {"//4=", true, "\xff\xfe"},
      {"YQ", false, ""},        // padding required
      {"YR==", false, ""},      // leftover bits not zero
      {"YWJ=", false, ""},      // leftover bits not zero
      {"YW\nJj", false, ""},    // no line breaks
      {"YW Jj", false, ""},     // no spaces
      {"YW-j", false, ""},      // url alphabet is not standard
      {"Y===", false, ""},      // at most two padding characters
      {"=QWJ", false, ""},      // padding only at the end
      {"YQ==YWJj", false, ""},  // padding only in the last group
      {"YQ=j", false, ""},      // data after padding
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(common::base64_decode_strict(c.text, out), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(out, c.bytes) << c.text;
    }
  }
}

}  // namespace
