// The host's clock as the session keeps it: milliseconds since the epoch.
#pragma once

#include <chrono>

namespace host {

inline long long now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace host
