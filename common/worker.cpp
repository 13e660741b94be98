#include "common/worker.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace common {

struct WorkerPool::State {
  const std::size_t max_threads;
  const std::chrono::milliseconds idle_lifetime;
  mutable std::mutex mutex;
  std::condition_variable ready;
  std::deque<Job> jobs;
  std::size_t threads = 0;
  std::size_t idle = 0;
  bool closed = false;

  // A pool thread: takes jobs until it has waited idle_lifetime for one, or the pool is gone.
  static void serve(const std::shared_ptr<State>& state) {
    std::unique_lock lock(state->mutex);
    for (;;) {
      ++state->idle;
      state->ready.wait_for(lock, state->idle_lifetime,
                            [&] { return !state->jobs.empty() || state->closed; });
      --state->idle;
      if (state->jobs.empty()) break;
      Job job = std::move(state->jobs.front());
      state->jobs.pop_front();
      lock.unlock();
      job();
      job = nullptr;  // what the job holds goes before the thread counts as idle again
      lock.lock();
    }
    --state->threads;
  }
};

WorkerPool::WorkerPool(std::size_t max_threads, std::chrono::milliseconds idle_lifetime)
    : state_(std::make_shared<State>(max_threads, idle_lifetime)) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
  }
  state_->ready.notify_all();
}

Status WorkerPool::submit(Job job) {
  std::unique_lock lock(state_->mutex);
  state_->jobs.push_back(std::move(job));
  // Every queued job needs a thread of its own that is idle now, or a new one.
  if (state_->jobs.size() > state_->idle && state_->threads < state_->max_threads) {
    try {
      std::thread([state = state_] { State::serve(state); }).detach();
      ++state_->threads;
    } catch (const std::system_error& error) {
      Job dropped = std::move(state_->jobs.back());
      state_->jobs.pop_back();
      lock.unlock();
      return fail(error.what());
    }
  }
  lock.unlock();
  state_->ready.notify_one();
  return {};
}

std::size_t WorkerPool::threads() const {
  std::lock_guard lock(state_->mutex);
  return state_->threads;
}

std::size_t WorkerPool::idle_threads() const {
  std::lock_guard lock(state_->mutex);
  return state_->idle;
}

WorkerPool& blocking_pool() {
  static auto* pool = new WorkerPool();
  return *pool;
}

WorkerPool& async_worker() {
  static auto* pool = new WorkerPool(1);
  return *pool;
}

Status run_detached(std::function<void()> fn) {
  try {
    std::thread(std::move(fn)).detach();
    return {};
  } catch (const std::system_error& error) {
    return fail(error.what());
  }
}

}  // namespace common
