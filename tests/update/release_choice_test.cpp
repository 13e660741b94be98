// The choice of a native release from a feed document, without a network: feed documents and
// signatures made by the real minisign tool against a console of version 0.2.0.
#include "update/release_choice.hpp"

#include <gtest/gtest.h>

#include "tests/update/release_fixture.hpp"

namespace update {
namespace {

using test_support::TempDir;
using test_support::write_file;

// Each row pairs a feed document with the outcome choose_release must give for a console at 0.2.0.
// The keys and all signatures are made before the loop, so the rows share one signed file and
// differ in version, address, trusted comment or signing key.
TEST(ReleaseChoice, TableOfFeeds) {
  const TempDir dir("release-choice-test");
  const update_test::MinisignKey key(dir.path() / "key");
  const update_test::MinisignKey other_key(dir.path() / "other");
  const auto file = dir.path() / "release.bin";
  // The literal is in two pieces because a hex escape takes every hex digit after it: written as
  // one, the E of ELF would become part of the escape.
  write_file(file,
             "\x7f"
             "ELF of a release");
  // Each call signs the same file again and reuses its .minisig path. That loses nothing, because
  // sign returns the text it has read back.
  const auto signed_for = [&](std::string_view version) {
    return key.sign(file, update_test::comment_for(version));
  };
  const std::string https = "https://releases.example/console-0.3.0";
  const std::string unversioned =
      "The release signature names no version: its trusted comment must read "
      "\"vantelo-console <version>\"";

  struct Case {
    std::string name;
    std::string feed;   // the document
    std::string taken;  // the chosen release's version; empty: none or an error
    // Judged before taken: when set, the choice must fail with exactly this text.
    std::string error;
  };
  // The version here and the one inside the signature are given separately, so a row can make them
  // disagree, such as 0.3.0 offered with a signature for 0.1.0.
  const auto feed = [](std::string_view version, const std::string& url,
                       const std::string& signature) {
    return update_test::feed_for(version, url, signature).dump();
  };
  // Versions rank as in semantic versioning: 0.3.0-rc.1 is above 0.2.0, 0.2.0-rc.1 is below it,
  // and the +rebuild suffix does not count.
  const std::vector<Case> cases = {
      {"a newer signed release", feed("0.3.0", https, signed_for("0.3.0")), "0.3.0", ""},
      {"a newer pre-release", feed("0.3.0-rc.1", https, signed_for("0.3.0-rc.1")), "0.3.0-rc.1",
       ""},
      {"a newer release for a single target",
       common::Json{{"version", "0.2.1"}, {"url", https}, {"signature", signed_for("0.2.1")}}
           .dump(),
       "0.2.1", ""},
      // Nothing newer: nothing taken, whatever its address or signature.
      {"the same version", feed("0.2.0", https, signed_for("0.2.0")), "", ""},
      {"an older version", feed("0.1.0", https, signed_for("0.1.0")), "", ""},
      {"a pre-release of this version", feed("0.2.0-rc.1", https, signed_for("0.2.0-rc.1")), "",
       ""},
      {"this version rebuilt", feed("v0.2.0+rebuild", https, signed_for("v0.2.0+rebuild")), "", ""},
      {"an older version, unsigned, over plain HTTP",
       feed("0.1.0", "http://releases.example/old", "bm90IGEgc2lnbmF0dXJl"), "", ""},
      // A newer release that cannot be taken.
      {"not a feed", "<html>", "", "Invalid release feed: not a JSON object"},
      {"no release for this target",
       common::Json{{"version", "0.3.0"}, {"platforms", common::Json::object()}}.dump(), "",
       "The release feed offers no release for linux-x86_64"},
      {"a plain HTTP download", feed("0.3.0", "http://releases.example/x", signed_for("0.3.0")), "",
       "The release feed's download address is not an HTTPS URL"},
      {"not a download address", feed("0.3.0", "console-0.3.0", signed_for("0.3.0")), "",
       "The release feed's download address is not an HTTPS URL"},
      {"an old build offered as newer", feed("0.3.0", https, signed_for("0.1.0")), "",
       "Release signature is for version 0.1.0, the feed offers 0.3.0"},
      {"the version spelt otherwise", feed("v0.3.0", https, signed_for("0.3.0")), "",
       "Release signature is for version 0.3.0, the feed offers v0.3.0"},
      {"minisign's own trusted comment", feed("0.3.0", https, key.sign(file, "")), "", unversioned},
      {"another program's release", feed("0.3.0", https, key.sign(file, "other-console 0.3.0")), "",
       unversioned},
      {"signed with another key",
       feed("0.3.0", https, other_key.sign(file, update_test::comment_for("0.3.0"))), "",
       std::string(kKeyIdMismatch)},
      {"not a signature", feed("0.3.0", https, "bm90IGEgc2lnbmF0dXJl"), "",
       std::string(kInvalidSignature)},
  };

  const auto release_key = PublicKey::from_base64_file(key.public_key());
  // Must hold before the loop, which dereferences the key for each row.
  ASSERT_TRUE(release_key) << release_key.error();
  const Version current = *Version::parse("0.2.0");
  for (const Case& c : cases) {
    // The result has two layers: the outer one holds a choice or an error text, the inner one a
    // release or nothing. Finding nothing newer is therefore a success with an empty inside.
    const auto chosen = choose_release(c.feed, current, *release_key);
    if (!c.error.empty()) {
      // The ASSERT checks end the test where a later access would be invalid; the EXPECT checks
      // let the remaining rows run after a mismatch.
      ASSERT_FALSE(chosen) << c.name;
      EXPECT_EQ(chosen.error(), c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(chosen) << c.name << ": " << chosen.error();
    if (c.taken.empty()) {
      EXPECT_EQ(*chosen, std::nullopt) << c.name;
      continue;
    }
    ASSERT_TRUE(*chosen) << c.name;
    EXPECT_EQ((*chosen)->version, c.taken) << c.name;
    EXPECT_EQ((*chosen)->url, https) << c.name;
    // What is chosen is what the download is later verified against.
    EXPECT_TRUE(versioned_signature(**chosen, *release_key)) << c.name;
  }
}

}  // namespace
}  // namespace update
