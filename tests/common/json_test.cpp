/*
 * Pins down exact outputs of the common helpers: compact JSON text, the wiping of a string's
 * buffer, and the content type chosen for a path.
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
  // The expected order follows the UTF-8 bytes: B is 42, _ is 5F, a is 61, b is 62, and the
  // accented letter starts with C3, so it comes last.
  const auto value = common::Json::parse(R"({"b":0,"B":0,"\u00e9":0,"a":0,"_":0})");
  EXPECT_EQ(common::compact_json(value), "{\"B\":0,\"_\":0,\"a\":0,\"b\":0,\"\xC3\xA9\":0}");
}

TEST(CompactJson, EscapesLineBreaksSoTheTextIsOneLine) {
  EXPECT_EQ(common::compact_json(common::Json("a\nb")), R"("a\nb")");
}

TEST(SecureWipe, ZeroesTheWholeCapacity) {
  std::string secret(100, 'x');
  secret.resize(10);  // the old bytes 10..99 stay in the buffer
  // Pointer and capacity are taken before the wipe, which empties the string; the loop then looks
  // at the same buffer, past the ten characters still in use.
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
  // Only the text after the last dot counts, with case kept: a.b/style.css gives css, while
  // archive.tar.gz gives gz, which has no type.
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
