// Every reader of JSON from outside the program takes documents nested as deep as the bound
// and refuses one level more with a text that says so, before anything walks the value.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "common/json.hpp"
#include "host/engine/content.hpp"
#include "host/main/options.hpp"
#include "tools/local_sshd/process.hpp"
#include "update/feed.hpp"

namespace {

// {"a":{"a":…{}…}}: an object at every level, so that the top is what each reader expects.
std::string nested_objects(std::size_t depth) {
  std::string text;
  for (std::size_t i = 1; i < depth; ++i) text += "{\"a\":";
  text += "{}";
  text.append(depth - 1, '}');
  return text;
}

TEST(DeepJson, EveryReaderRefusesOneLevelPastTheBoundAndSaysWhy) {
  test_support::TempDir dir("deep-json");
  const auto config = dir.path() / "gui-session.json";
  const struct {
    const char* reader;
    std::function<std::string(const std::string&)> refusal;  // empty: accepted
  } readers[] = {
      {"content file",
       [](const std::string& text) {
         auto content = host::Content::parse(text);
         return content ? std::string() : content.error();
       }},
      {"release feed",
       [](const std::string& text) {
         auto release = update::parse_feed(text);
         return release ? std::string() : release.error();
       }},
      {"configuration file",
       [&config](const std::string& text) {
         test_support::write_file(config, text);
         auto options = host::parse_options(
             {}, config,
             {.through_sudo = false, .sudo_user = "", .uid = ::geteuid(), .home = "/home/op"});
         return options ? std::string() : options.error();
       }},
  };
  const std::string too_deep =
      "nested more than " + std::to_string(common::kMaxJsonDepth) + " deep";
  for (const auto& reader : readers) {
    // At the bound the document is read and refused for what it holds, not for its depth.
    const std::string at_bound = reader.refusal(nested_objects(common::kMaxJsonDepth));
    EXPECT_FALSE(at_bound.empty()) << reader.reader;
    EXPECT_EQ(at_bound.find(too_deep), std::string::npos) << reader.reader << ": " << at_bound;
    const std::string past = reader.refusal(nested_objects(common::kMaxJsonDepth + 1));
    EXPECT_NE(past.find(too_deep), std::string::npos) << reader.reader << ": " << past;
  }
}

}  // namespace
