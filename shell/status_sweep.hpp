// vantelo-console --status: many hosts at a glance. Each host is read through the console's
// own ssh command line (host_status.hpp); at most `jobs` links are open at once, each bounded
// by the link's own timeouts, so a host that hangs holds one place and never the others. Rows
// come out in the order the hosts were given, each as soon as it and those before it have
// answered, and a summary line follows (or, for scripts, one JSON array).
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace shell {

inline constexpr std::size_t kDefaultStatusJobs = 8;

struct SweepOptions {
  std::vector<std::string> hosts{};
  std::size_t jobs = kDefaultStatusJobs;
  bool json = false;
  // Looked up through PATH unless it holds a slash.
  std::string ssh_program = "ssh";
};

// Writes the rows to `out` and, when `progress` is given (a terminal), a line there saying how
// many hosts have answered, rewritten as they answer and erased at the end. Returns 0 when
// every host was reached, 1 when not.
int run_status_sweep(const SweepOptions& options, std::ostream& out, std::ostream* progress);

}  // namespace shell
