/*
 * Checks the compact writing and bounded parsing of JSON, the wiping of strings, and the content
 * type chosen from a path. The tests share no state; the parsing and content type tests run
 * through tables of cases.
 */
#include "common/json.hpp"

#include <gtest/gtest.h>

#include "common/content_type.hpp"
#include "common/secure_wipe.hpp"

namespace {

TEST(CompactJson, SortsMembersAndWritesNoWhitespace) {
  const auto value = common::Json::parse(R"({"op":"session","event":{"b":1,"a":2}})");
  EXPECT_EQ(common::compact_json(value), R"({"event":{"a":2,"b":1},"op":"session"})");
}

TEST(CompactJson, OrdersKeysByBytesNotLocale) {
  // By bytes the order is B (42), _ (5f), a (61), b (62), then é, whose UTF-8 form starts with c3;
  // a locale would tend to put B beside b.
  const auto value = common::Json::parse(R"({"b":0,"B":0,"\u00e9":0,"a":0,"_":0})");
  EXPECT_EQ(common::compact_json(value), "{\"B\":0,\"_\":0,\"a\":0,\"b\":0,\"\xC3\xA9\":0}");
}

TEST(CompactJson, EscapesLineBreaksSoTheTextIsOneLine) {
  EXPECT_EQ(common::compact_json(common::Json("a\nb")), R"("a\nb")");
}

TEST(BoundedParse, TakesNestingUpToTheBoundAndCommentsOnlyWhenAsked) {
  // arrays(2) gives "[[]]", so the argument is exactly the nesting depth.
  const auto arrays = [](std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
  };
  // The columns count from 1 to where parsing stops: in {"a": 1} // note the closing brace is at 8
  // and the first slash at 10.
  const struct {
    std::string text;
    bool comments;
    const char* refusal;  // the start of the refusal's text, or null: accepted
    bool too_deep;
  } cases[] = {
      {arrays(common::kMaxJsonDepth), false, nullptr, false},
      {arrays(common::kMaxJsonDepth + 1), false, "arrays and objects nested more than 512 deep",
       true},
      {" {\"a\": [1, {\"b\": null}]} \n", false, nullptr, false},
      {"{\"a\": 1} // note", false,
       "[json.exception.parse_error.101] parse error at line 1, column 10", false},
      {"{\"a\": 1} // note", true, nullptr, false},
      {"/* head */ {\"a\": /* one */ 1}", true, nullptr, false},
      {"{\"a\": 1,\n}", true, "[json.exception.parse_error.101] parse error at line 2, column 1",
       false},
      {"[1] [2]", false, "[json.exception.parse_error.101] parse error at line 1, column 5", false},
      {"", false, "[json.exception.parse_error.101] parse error at line 1, column 1", false},
  };
  for (const auto& c : cases) {
    const auto parsed = common::parse_bounded_or_why(c.text, c.comments);
    // Both calls leave out the comments argument, so for rows that allow comments this compares
    // the two functions' default behaviour, not `parsed`.
    EXPECT_EQ(common::parse_bounded(c.text).is_discarded(),
              !common::parse_bounded_or_why(c.text).has_value())
        << c.text.substr(0, 40);
    if (!c.refusal) {
      EXPECT_TRUE(parsed) << c.text.substr(0, 40) << ": " << parsed.error().text;
      continue;
    }
    ASSERT_FALSE(parsed) << c.text.substr(0, 40);
    // Only the start is compared, since the parser's own text goes on after the position.
    EXPECT_EQ(parsed.error().text.substr(0, std::string(c.refusal).size()), c.refusal)
        << parsed.error().text;
    EXPECT_EQ(parsed.error().too_deep, c.too_deep) << c.text.substr(0, 40);
  }
}

TEST(SecureWipe, ZeroesTheWholeCapacity) {
  std::string secret(100, 'x');
  secret.resize(10);  // the old bytes 10..99 stay in the buffer
  // Pointer and capacity are taken after the shrink, which keeps the buffer, and before the wipe,
  // which has to keep it too for the loop below to read it.
  const char* buffer = secret.data();
  const auto capacity = secret.capacity();
  common::secure_wipe(secret);
  EXPECT_TRUE(secret.empty());
  for (std::size_t i = 0; i < capacity; ++i) ASSERT_EQ(buffer[i], '\0') << i;
}

TEST(ContentType, FollowsTheLastDotExactly) {
  const std::pair<const char*, const char*> cases[] = {
      {"index.html", "text/html; charset=utf-8"},
      {"assets/index-DYz13H3k.js", "text/javascript; charset=utf-8"},
      {"a.b/style.css", "text/css; charset=utf-8"},
      {"game/key.png", "image/png"},
      {"x.svg", "image/svg+xml"},
      {"/game/rodin.woff2", "font/woff2"},
      {"js", "text/javascript; charset=utf-8"},  // no dot: the whole path counts
      {"INDEX.HTML", nullptr},
      {"font.woff", nullptr},
      {"README", nullptr},
      {"data.json", nullptr},
      {"archive.tar.gz", nullptr},
  };
  for (const auto& [path, type] : cases) {
    const auto got = common::content_type_for(path);
    if (type == nullptr) {
      EXPECT_FALSE(got.has_value()) << path;
    } else {
      EXPECT_EQ(got.value_or("(none)"), type) << path;
    }
  }
}

}  // namespace
