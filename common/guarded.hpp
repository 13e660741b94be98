// A value behind a mutex that a failing holder poisons for good: when an exception leaves the
// function that holds the lock, the flag is set and every later user gets its error text.
// The console never repairs a poisoned lock.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

#include "common/result.hpp"

namespace common {

template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T initial) : value_(std::move(initial)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // Calls fn(value) with the lock held and returns what it returns, which must be a Result or
  // Status. When the lock is poisoned fn is not called and the result is poisoned_text.
  template <class F>
  auto with(F&& fn, std::string_view poisoned_text) {
    using R = std::invoke_result_t<F, T&>;
    std::lock_guard lock(mutex_);
    if (poisoned_.load(std::memory_order_relaxed)) return R(fail(poisoned_text));
    PoisonOnUnwind guard(poisoned_);
    return std::forward<F>(fn)(value_);
  }

  bool poisoned() const { return poisoned_.load(std::memory_order_relaxed); }

 private:
  class PoisonOnUnwind {
   public:
    explicit PoisonOnUnwind(std::atomic<bool>& flag)
        : flag_(flag), exceptions_(std::uncaught_exceptions()) {}
    ~PoisonOnUnwind() {
      if (std::uncaught_exceptions() > exceptions_) flag_.store(true, std::memory_order_relaxed);
    }
    PoisonOnUnwind(const PoisonOnUnwind&) = delete;
    PoisonOnUnwind& operator=(const PoisonOnUnwind&) = delete;

   private:
    std::atomic<bool>& flag_;
    int exceptions_;
  };

  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_{};
};

}  // namespace common
