/*
 * Exercises the worker pool's thread count, reuse, idle lifetime, job order and destruction. Jobs
 * report through atomics or under a mutex, and the tests poll those with a time limit, so a stuck
 * pool fails a test instead of hanging it.
 */
#include "common/worker.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Tests the condition before the clock, so one that already holds returns true without sleeping;
// otherwise it is tried about every millisecond for ten seconds.
bool within_seconds(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(WorkerPool, BlockingJobsNeverWaitForEachOther) {
  // Each job waits until all have started: they can only finish if each got a thread at once.
  common::WorkerPool pool;
  constexpr int kJobs = 6;
  std::atomic<int> started = 0;
  std::atomic<int> finished = 0;
  for (int i = 0; i < kJobs; ++i) {
    ASSERT_TRUE(pool.submit([&] {
      ++started;
      within_seconds([&] { return started == kJobs; });
      ++finished;
    }));
  }
  EXPECT_TRUE(within_seconds([&] { return finished == kJobs; }));
  EXPECT_EQ(started, kJobs);
  // No job can finish before the sixth starts, so no thread falls idle for reuse and the count is
  // exactly six.
  EXPECT_EQ(pool.threads(), std::size_t{kJobs});
}

TEST(WorkerPool, AnIdleThreadTakesTheNextJobInsteadOfANewOne) {
  common::WorkerPool pool;
  std::vector<std::thread::id> ran_on;
  for (int i = 0; i < 20; ++i) {
    std::atomic<bool> done = false;
    ASSERT_TRUE(pool.submit([&] {
      ran_on.push_back(std::this_thread::get_id());
      done = true;
    }));
    // Waiting for done alone is not enough: the job sets it while its thread is still busy, and a
    // submit at that moment could start a second thread. It also makes the unlocked push to the
    // vector visible here.
    ASSERT_TRUE(within_seconds([&] { return done && pool.idle_threads() == 1; }));
  }
  EXPECT_EQ(pool.threads(), 1u);
  EXPECT_EQ(std::count(ran_on.begin(), ran_on.end(), ran_on.front()), 20);
}

TEST(WorkerPool, ThreadsEndOnceIdleForTheirLifetime) {
  common::WorkerPool pool(common::WorkerPool::kUnbounded, 20ms);
  std::atomic<int> ran = 0;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(pool.submit([&] { ++ran; }));
  // The jobs finish well before their threads expire, so both the run count and the thread count
  // are awaited.
  EXPECT_TRUE(within_seconds([&] { return ran == 3 && pool.threads() == 0; }));
  ASSERT_TRUE(pool.submit([&] { ++ran; }));  // and a new one starts on demand
  EXPECT_TRUE(within_seconds([&] { return ran == 4; }));
}

TEST(WorkerPool, APoolOfOneRunsItsJobsInTurnAndInOrder) {
  common::WorkerPool pool(1);
  std::mutex mutex;
  std::vector<int> order;
  std::atomic<int> running = 0;
  std::atomic<bool> overlapped = false;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(pool.submit([&, i] {
      // The counter goes back down only at the job's end, so a value above one means two jobs
      // overlap.
      if (++running > 1) overlapped = true;
      std::this_thread::sleep_for(2ms);
      {
        std::lock_guard lock(mutex);
        order.push_back(i);
      }
      --running;
    }));
  }
  ASSERT_TRUE(within_seconds([&] {
    std::lock_guard lock(mutex);
    return order.size() == 5;
  }));
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(pool.threads(), 1u);
}

TEST(WorkerPool, DestroyingThePoolNeverWaitsForABusyThread) {
  // Both flags are declared outside the pool's scope because the job still uses them after the
  // pool is destroyed; it is released only then.
  std::atomic<bool> release = false;
  std::atomic<bool> finished = false;
  {
    common::WorkerPool pool;
    ASSERT_TRUE(pool.submit([&] {
      within_seconds([&] { return release.load(); });
      finished = true;
    }));
  }
  release = true;
  EXPECT_TRUE(within_seconds([&] { return finished.load(); }));
}

}  // namespace
