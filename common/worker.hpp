// Threads of the console. A WorkerPool runs jobs on threads it keeps and reuses: an unbounded
// pool for blocking command bodies (no job ever waits for another), a pool of one thread for
// the async runtime (its jobs take turns). run_detached is for threads that live on their own:
// the client worker of a system ssh link, the confirmation watchdog of a UI release.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>

#include "common/result.hpp"

namespace common {

// How long a pool thread waits for work before it ends.
inline constexpr std::chrono::milliseconds kIdleThreadLifetime{30'000};

class WorkerPool {
 public:
  using Job = std::move_only_function<void()>;
  static constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

  explicit WorkerPool(std::size_t max_threads = kUnbounded,
                      std::chrono::milliseconds idle_lifetime = kIdleThreadLifetime);
  // Never waits: threads still busy finish their job and then end.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues the job. An idle thread takes it; when none is idle and the pool is below its size a
  // new thread starts. Fails with the system's description when that thread cannot be created
  // (the job is then dropped without running).
  Status submit(Job job);

  // Threads alive now, busy or idle; of them, those waiting for a job.
  std::size_t threads() const;
  std::size_t idle_threads() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The process's pool for blocking work. Never destroyed: at exit its threads may still be
// inside a library call, and the process ends around them.
WorkerPool& blocking_pool();

// The process's async runtime: one thread, jobs in the order submitted. Never destroyed.
WorkerPool& async_worker();

// Starts fn on a new detached thread. Fails with the system's description when the thread
// cannot be created.
Status run_detached(std::function<void()> fn);

}  // namespace common
