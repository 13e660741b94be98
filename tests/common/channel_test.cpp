/*
 * Checks a channel's ordering and how each end learns that the other is gone.
 */
#include "common/channel.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(Channel, DeliversInOrderAcrossThreads) {
  auto [tx, rx] = common::make_channel<int>();
  // The thread's callable owns the only sender, so the channel ends when the thread does, after
  // all 1000 values are queued.
  std::thread producer([tx = std::move(tx)]() mutable {
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(tx.send(i));
  });
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(rx.receive(), i);
  producer.join();
  EXPECT_EQ(rx.receive(), std::nullopt);  // the sender is gone: the channel has ended
}

TEST(Channel, ClosedReceiverRefusesSends) {
  auto [tx, rx] = common::make_channel<int>();
  rx.close();
  EXPECT_FALSE(tx.send(1));
}

TEST(Channel, ReceiveUntilTellsTimeoutFromClose) {
  auto [tx, rx] = common::make_channel<int>();
  auto [status, value] = rx.receive_until(std::chrono::steady_clock::now() + 10ms);
  EXPECT_EQ(status, common::ReceiveStatus::kTimedOut);
  tx.close();
  // The deadline is far off, so a closed status here comes from the close and not from waiting.
  std::tie(status, value) = rx.receive_until(std::chrono::steady_clock::now() + 10s);
  EXPECT_EQ(status, common::ReceiveStatus::kClosed);
  EXPECT_FALSE(value.has_value());
}

}  // namespace
