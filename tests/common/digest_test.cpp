#include "common/digest.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace {

TEST(Sha256, MatchesTheStandardVectors) {
  EXPECT_EQ(common::to_hex(common::sha256("abc").value()),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(common::to_hex(common::sha256("").value()),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  common::Sha256Builder builder;
  builder.update("a");
  builder.update("bc");
  EXPECT_EQ(builder.finish(), common::sha256("abc").value());
}

// With no provider that offers SHA-256 under the wanted properties (FIPS ones, none loaded),
// every way of taking a digest fails instead of giving 32 zero bytes.
TEST(Sha256, AFailingDigestIsAnErrorNeverZeros) {
  ASSERT_EQ(EVP_set_default_properties(nullptr, "fips=yes"), 1);
  const auto one_shot = common::sha256("abc");
  common::Sha256Builder builder;
  builder.update("abc");
  const auto built = builder.finish();
  ASSERT_EQ(EVP_set_default_properties(nullptr, ""), 1);
  const common::Result<common::Sha256> failed = common::fail(common::kDigestFailed);
  EXPECT_EQ(one_shot, failed);
  EXPECT_EQ(built, failed);
  EXPECT_TRUE(common::sha256("abc").has_value());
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
      {"", true, ""},          {"YWJj", true, "abc"},      {"YQ==", true, "a"},
      {"YWI=", true, "ab"},    {"//4=", true, "\xff\xfe"}, {"YQ", false, ""},  // padding required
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
