// The application's one shared, lock-guarded, optional link.
#pragma once

#include <memory>

#include "common/guarded.hpp"
#include "link/link.hpp"

namespace control {

inline constexpr std::string_view kConnectionLockFailed = "Connection lock failed";
inline constexpr std::string_view kNotConnected = "Not connected";

class LinkSlot {
 public:
  // The exchange on the held link, with the slot's lock held throughout.
  Result<Json> request(const Json& value, const Progress& progress = nullptr);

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
};

}  // namespace control
