// The application's one shared, lock-guarded, optional link.
#pragma once

#include <functional>
#include <memory>

#include "common/guarded.hpp"
#include "control/link.hpp"

namespace control {

inline constexpr std::string_view kConnectionLockFailed = "Connection lock failed";
inline constexpr std::string_view kNotConnected = "Not connected";

// Discards a link the slot has given up, on a thread of the blocking pool: closing a direct
// session whose server has gone silent waits out the SSH timeouts, which must hold up neither
// the main thread (disconnect) nor the command that replaced the link. When no pool thread can
// be had, the link is discarded on the calling thread.
void discard_in_background(std::unique_ptr<Link> link);

class LinkSlot {
 public:
  using Discard = std::function<void(std::unique_ptr<Link>)>;

  explicit LinkSlot(Discard discard = discard_in_background) : discard_(std::move(discard)) {}

  // The exchange on the held link, with the slot's lock held throughout.
  Result<Json> request(const Json& value, const Progress& progress = nullptr);

  // As request, telling apart a request that was never sent (the outer error: "Connection
  // lock failed" or "Not connected") from the result of an exchange that started.
  Result<Result<Json>> exchange(const Json& value, const Progress& progress = nullptr);

  // Holds the new link; the one held before is discarded. When the slot is poisoned the new
  // link is discarded instead.
  Status install(std::unique_ptr<Link> link);

  // Discards the held link, if any; the slot becomes empty.
  Status clear();

  // Runs fn with the lock held, for tests that need to poison the slot.
  template <class F>
  auto with_lock(F&& fn) {
    return link_.with(std::forward<F>(fn), kConnectionLockFailed);
  }

 private:
  common::Guarded<std::unique_ptr<Link>> link_;
  Discard discard_;
};

}  // namespace control
