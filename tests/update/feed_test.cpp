// The feed address rules, the version rule and the feed document.
#include "update/feed.hpp"

#include <gtest/gtest.h>

namespace update {
namespace {

using common::Json;

TEST(FeedUrl, OnlyCredentialFreeHttpsUrlsPass) {
  const std::vector<std::pair<std::string, std::string_view>> cases = {
      {"https://releases.example/feed.json", ""},
      {"HTTPS://releases.example:8443/x/feed.json?channel=stable", ""},
      {"http://releases.example/feed.json", kFeedUrlNotHttps},
      {"ftp://releases.example/feed.json", kFeedUrlNotHttps},
      {"file:///etc/passwd", kFeedUrlNotHttps},
      {"https://operator@releases.example/feed.json", kFeedUrlNotHttps},
      {"https://:secret@releases.example/feed.json", kFeedUrlNotHttps},
      {"https://operator:secret@releases.example/feed.json", kFeedUrlNotHttps},
      {"not a url", kInvalidFeedUrl},
      {"releases.example/feed.json", kInvalidFeedUrl},
      {"", kInvalidFeedUrl},
      {"https://", kInvalidFeedUrl},
  };
  for (const auto& [url, error] : cases) {
    const auto checked = check_feed_url(url);
    if (error.empty()) {
      EXPECT_TRUE(checked) << url << ": " << checked.error();
    } else {
      ASSERT_FALSE(checked) << url;
      EXPECT_EQ(checked.error(), error) << url;
    }
  }
}

TEST(FeedVersion, SemverPrecedenceDecidesWhatIsNewer) {
  // Each version is newer than the one before it.
  const std::vector<std::string> ascending = {"0.0.9",
                                              "0.1.0-alpha",
                                              "0.1.0-alpha.1",
                                              "0.1.0-alpha.beta",
                                              "0.1.0-beta.2",
                                              "0.1.0-beta.11",
                                              "0.1.0-rc.1",
                                              "0.1.0",
                                              "v0.1.1",
                                              "0.2.0",
                                              "0.10.0",
                                              "1.0.0",
                                              "18446744073709551615.0.0"};
  for (std::size_t i = 1; i < ascending.size(); ++i) {
    const auto older = Version::parse(ascending[i - 1]);
    const auto newer = Version::parse(ascending[i]);
    ASSERT_TRUE(older && newer) << ascending[i - 1] << " " << ascending[i];
    EXPECT_LT(*older, *newer) << ascending[i - 1] << " < " << ascending[i];
  }
  EXPECT_EQ(*Version::parse("0.1.0+build.7"), *Version::parse("0.1.0"));
  for (const char* invalid :
       {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3-01", "1.2.3-a..b", "1.2.3+", "1.2.x",
        "-1.2.3", "18446744073709551616.0.0", " 1.2.3"}) {
    EXPECT_FALSE(Version::parse(invalid)) << invalid;
  }
}

TEST(FeedDocument, ThePlatformEntryOrTheTopLevelNamesTheRelease) {
  const Json platforms = {
      {"version", "0.2.0"},
      {"notes", "Fixes"},
      {"pub_date", "2026-01-01T00:00:00Z"},
      {"platforms",
       {{"linux-x86_64", {{"url", "https://a/linux"}, {"signature", "c2ln"}}},
        {"windows-x86_64", {{"url", "https://a/windows"}, {"signature", "d2lu"}}}}}};
  auto release = parse_feed(platforms.dump());
  ASSERT_TRUE(release) << release.error();
  EXPECT_EQ(release->version, "0.2.0");
  EXPECT_EQ(release->notes, "Fixes");
  EXPECT_EQ(release->url, "https://a/linux");
  EXPECT_EQ(release->signature, "c2ln");

  const Json top_level = {{"version", "0.2.0"}, {"url", "https://a/one"}, {"signature", "b25l"}};
  release = parse_feed(top_level.dump());
  ASSERT_TRUE(release) << release.error();
  EXPECT_EQ(release->url, "https://a/one");

  const std::vector<std::pair<std::string, std::string>> refused = {
      {"[]", "Invalid release feed: not a JSON object"},
      {"{\"version\":", "Invalid release feed: not a JSON object"},
      {R"({"version":"two","url":"https://a","signature":"x"})",
       "Invalid release feed: \"version\" is not a semantic version"},
      {R"({"version":"0.2.0","notes":5,"url":"https://a","signature":"x"})",
       "Invalid release feed: \"notes\" is not a text"},
      {R"({"version":"0.2.0","platforms":{"darwin-aarch64":{"url":"https://a","signature":"x"}}})",
       "The release feed offers no release for linux-x86_64"},
      {R"({"version":"0.2.0","url":"https://a"})",
       R"(Invalid release feed: the release for linux-x86_64 lacks a "url" or a "signature")"},
  };
  for (const auto& [document, error] : refused) {
    release = parse_feed(document);
    ASSERT_FALSE(release) << document;
    EXPECT_EQ(release.error(), error) << document;
  }
}

}  // namespace
}  // namespace update
