// Threads of the console that nobody joins: the blocking worker of one command invocation,
// the client worker of a system ssh link, the confirmation watchdog of a UI release.
#pragma once

#include <functional>

#include "common/result.hpp"

namespace common {

// Starts fn on a new detached thread. Fails with the system's description when the thread
// cannot be created.
Status run_detached(std::function<void()> fn);

}  // namespace common
