// No copy of a request outlives its line: every heap block freed while a request is encoded
// (buffers outgrown on the way included) is checked for the request's secret bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

#include "common/secure_wipe.hpp"
#include "control/framing.hpp"
#include "tests/support/release_hook.hpp"

namespace {

constexpr std::string_view kSecret = "pw:Q7-secret-needle";
bool watching = false;
int blocks_with_secret = 0;

void inspect(void* block, std::size_t size) {
  if (!watching || block == nullptr) return;
  if (memmem(block, size, kSecret.data(), kSecret.size()) != nullptr) ++blocks_with_secret;
}

}  // namespace

namespace control {
namespace {

TEST(RequestWipe, NoFreedBufferHoldsTheRequest) {
  for (std::size_t repeats : {1, 10, 100, 400}) {  // lines from 50 to 8,000 bytes
    std::string text;
    for (std::size_t i = 0; i < repeats; ++i) text += kSecret;
    Json value = {{"op", "session"}, {"event", {{"text", text}}}};
    blocks_with_secret = 0;
    test_support::set_release_hook(inspect);
    watching = true;
    {
      auto line = encode_request(value);
      ASSERT_TRUE(line);
      common::secure_wipe(*line);  // as the link does once the line is written
    }
    watching = false;
    EXPECT_EQ(blocks_with_secret, 0) << repeats;
  }
}

TEST(RequestWipe, RefusedRequestLeavesNothingBehind) {
  std::string text;
  while (text.size() < 9'000) text += kSecret;
  const Json value(text);
  blocks_with_secret = 0;
  test_support::set_release_hook(inspect);
  watching = true;
  EXPECT_FALSE(encode_request(value));
  watching = false;
  EXPECT_EQ(blocks_with_secret, 0);
}

}  // namespace
}  // namespace control
