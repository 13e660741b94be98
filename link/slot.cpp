#include "link/slot.hpp"

namespace control {

Result<Json> LinkSlot::request(const Json& value, const Progress& progress) {
  return link_.with(
      [&](std::unique_ptr<Link>& link) -> Result<Json> {
        if (!link) return common::fail(std::string(kNotConnected));
        return link->request(value, progress);
      },
      kConnectionLockFailed);
}

Status LinkSlot::install(std::unique_ptr<Link> link) {
  // On a poisoned slot `link` is discarded when this returns.
  return link_.with(
      [&](std::unique_ptr<Link>& held) -> Status {
        held = std::move(link);  // the old link is discarded here, under the lock
        return {};
      },
      kConnectionLockFailed);
}

Status LinkSlot::clear() {
  return link_.with(
      [](std::unique_ptr<Link>& held) -> Status {
        held.reset();
        return {};
      },
      kConnectionLockFailed);
}

}  // namespace control
