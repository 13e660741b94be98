/*
 * Runs each exchange inside the slot's lock, while a link the slot gives up is only moved out
 * under that lock and goes to `discard_` after it is released. request is exchange with its two
 * levels of error folded into one.
 */
#include "control/slot.hpp"

#include "common/worker.hpp"

namespace control {

void discard_in_background(std::unique_ptr<Link> link) {
  // A refused job is dropped on this thread, and the link with it.
  (void)common::blocking_pool().submit([held = std::move(link)]() mutable { held.reset(); });
}

Result<Json> LinkSlot::request(const Json& value, const Progress& progress) {
  auto exchanged = exchange(value, progress);
  if (!exchanged) return common::fail(std::move(exchanged.error()));
  return std::move(*exchanged);
}

Result<Result<Json>> LinkSlot::exchange(const Json& value, const Progress& progress) {
  return link_.with(
      [&](std::unique_ptr<Link>& link) -> Result<Result<Json>> {
        if (!link) return common::fail(kNotConnected);
        // The in_place tag makes the link's result, error included, the value of an outer success.
        return Result<Result<Json>>(std::in_place, link->request(value, progress));
      },
      kConnectionLockFailed);
}

Status LinkSlot::install(std::unique_ptr<Link> link) {
  std::unique_ptr<Link> replaced;
  auto installed = link_.with(
      [&](std::unique_ptr<Link>& held) -> Status {
        // The move leaves `link` null, so the check after the lock discards it only when this step
        // never ran.
        replaced = std::exchange(held, std::move(link));
        return {};
      },
      kConnectionLockFailed);
  // Outside the lock. On a poisoned slot `link` is still the new one.
  if (replaced) discard_(std::move(replaced));
  if (link) discard_(std::move(link));
  return installed;
}

Status LinkSlot::clear() {
  std::unique_ptr<Link> cleared;
  auto done = link_.with(
      [&](std::unique_ptr<Link>& held) -> Status {
        cleared = std::move(held);
        return {};
      },
      kConnectionLockFailed);
  if (cleared) discard_(std::move(cleared));
  return done;
}

}  // namespace control
