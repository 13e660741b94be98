/*
 * Checks what a failing call leaves behind in a guarded value: an exception reaches the caller and
 * closes the value to later calls, while a returned error leaves it usable.
 */
#include "common/guarded.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(Guarded, AnExceptionUnderTheLockPoisonsItForGood) {
  common::Guarded<int> value(1);
  auto read = [&] { return value.with([](int& v) -> common::Result<int> { return v; }, "broken"); };
  EXPECT_EQ(read(), 1);
  EXPECT_THROW(
      value.with([](int&) -> common::Status { throw std::runtime_error("boom"); }, "broken"),
      std::runtime_error);
  EXPECT_TRUE(value.poisoned());
  // Asked twice, because the first refusal must not clear the state.
  EXPECT_EQ(read().error(), "broken");
  EXPECT_EQ(read().error(), "broken");
}

TEST(Guarded, AnErrorValueDoesNotPoison) {
  common::Guarded<int> value(1);
  EXPECT_FALSE(value.with([](int&) -> common::Status { return common::fail("no"); }, "broken"));
  EXPECT_FALSE(value.poisoned());
}

}  // namespace
