// minisign verification against signatures made by the real minisign tool.
#include "update/minisign.hpp"

#include <gtest/gtest.h>

#include "tests/update/release_fixture.hpp"

namespace update {
namespace {

using test_support::TempDir;
using test_support::write_file;

// Rewrites one line of a base64-encoded minisign file.
std::string with_line(const std::string& base64_file, std::size_t index,
                      const std::function<std::string(std::string)>& change) {
  std::string file;
  EXPECT_TRUE(common::base64_decode_strict(base64_file, file));
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < file.size();) {
    const auto end = file.find('\n', start);
    lines.push_back(file.substr(start, end - start));
    start = end + 1;
  }
  lines.at(index) = change(lines.at(index));
  std::string joined;
  for (const auto& line : lines) joined += line + "\n";
  return common::base64_encode(joined);
}

// Flips a bit in the bytes of a base64 line, keeping it valid base64.
std::string flip_byte(const std::string& line, std::size_t at) {
  std::string bytes;
  EXPECT_TRUE(common::base64_decode_strict(line, bytes));
  bytes.at(at) ^= 0x01;
  return common::base64_encode(bytes);
}

class MinisignTest : public ::testing::Test {
 protected:
  TempDir dir_{"minisign-test"};
  update_test::MinisignKey key_{dir_.path() / "key"};
  update_test::MinisignKey other_key_{dir_.path() / "other"};
  std::filesystem::path file_ = dir_.path() / "release.bin";
  std::string message_ =
      "\x7f"
      "ELF and some bytes of a release";

  void SetUp() override { write_file(file_, message_); }

  common::Status check(const std::string& signature, std::string_view message) {
    auto key = PublicKey::from_base64_file(key_.public_key());
    EXPECT_TRUE(key) << key.error();
    auto parsed = Signature::from_base64_file(signature);
    if (!parsed) return common::fail(parsed.error());
    return verify(*key, *parsed, message);
  }
};

TEST_F(MinisignTest, TheToolsPrehashedSignatureVerifies) {
  const auto signature = key_.sign(file_, "test release");
  EXPECT_TRUE(check(signature, message_));
}

TEST_F(MinisignTest, EveryAlterationIsRefused) {
  const auto signature = key_.sign(file_, "test release");
  struct Case {
    std::string name;
    std::string signature;
    std::string message;
    std::string_view error;
  };
  const std::vector<Case> cases = {
      {"another message", signature, message_ + "!", kSignatureMismatch},
      {"signature bytes", with_line(signature, 1, [](auto l) { return flip_byte(l, 20); }),
       message_, kSignatureMismatch},
      {"key id", with_line(signature, 1, [](auto l) { return flip_byte(l, 3); }), message_,
       kKeyIdMismatch},
      {"another key", other_key_.sign(file_, "test release"), message_, kKeyIdMismatch},
      {"legacy form", key_.sign(file_, "test release", {"-l"}), message_, kLegacySignature},
      {"trusted comment", with_line(signature, 2, [](auto l) { return l + " (edited)"; }), message_,
       kTrustedCommentMismatch},
      {"global signature", with_line(signature, 3, [](auto l) { return flip_byte(l, 0); }),
       message_, kTrustedCommentMismatch},
      {"unknown algorithm", with_line(signature, 1, [](auto l) { return flip_byte(l, 0); }),
       message_, kInvalidSignature},
      {"not base64", "not base64!", message_, kInvalidSignature},
      {"truncated file", signature.substr(0, 40), message_, kInvalidSignature},
      {"missing trusted comment", with_line(signature, 2, [](auto) { return std::string("x"); }),
       message_, kInvalidSignature},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check(c.signature, c.message), common::Status(common::fail(std::string(c.error))))
        << c.name;
  }
}

TEST_F(MinisignTest, TheTrustedCommentIsCheckedWithoutTheSignedFile) {
  const auto key = PublicKey::from_base64_file(key_.public_key());
  ASSERT_TRUE(key);
  const auto comment_check = [&](const std::string& signature) {
    const auto parsed = Signature::from_base64_file(signature);
    EXPECT_TRUE(parsed);
    return verify_trusted_comment(*key, *parsed);
  };
  const auto signature = key_.sign(file_, "vantelo-console 0.2.0");
  EXPECT_TRUE(comment_check(signature));
  EXPECT_EQ(Signature::from_base64_file(signature)->trusted_comment, "vantelo-console 0.2.0");
  const auto other_version = with_line(
      signature, 2, [](auto) { return std::string("trusted comment: vantelo-console 9.0.0"); });
  EXPECT_EQ(comment_check(other_version),
            common::Status(common::fail(std::string(kTrustedCommentMismatch))));
  EXPECT_EQ(comment_check(other_key_.sign(file_, "vantelo-console 0.2.0")),
            common::Status(common::fail(std::string(kKeyIdMismatch))));
}

TEST(MinisignKeyTest, OnlyAPublicKeyFileInBase64IsAKey) {
  TempDir dir("minisign-key");
  update_test::MinisignKey key(dir.path());
  const std::string file = test_support::read_file(dir.path() / "key.pub");
  const std::string key_line = file.substr(file.find('\n') + 1, 56);
  for (const std::string& text :
       {std::string(), std::string("RWQ"), key_line, common::base64_encode(key_line),
        common::base64_encode("untrusted comment: x\n" + key_line.substr(0, 52) + "\n")}) {
    const auto parsed = PublicKey::from_base64_file(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error(), kInvalidPublicKey) << text;
  }
  EXPECT_TRUE(PublicKey::from_base64_file(key.public_key()));
}

}  // namespace
}  // namespace update
