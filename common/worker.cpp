#include "common/worker.hpp"

#include <system_error>
#include <thread>

namespace common {

Status run_detached(std::function<void()> fn) {
  try {
    std::thread(std::move(fn)).detach();
    return {};
  } catch (const std::system_error& error) {
    return fail(error.what());
  }
}

}  // namespace common
