// Runs the operator's programs: the game server's status check and the apply hook. No shell
// is involved: the configured argument list is executed as it is.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace host {

struct RunResult {
  bool started = false;
  bool timed_out = false;
  int exit_status = -1;  // the exit code, or -1 when it did not exit normally
  std::string output;    // standard output and error together, at most 8 KiB, when captured
};

// Runs argv with standard input from /dev/null, in a process group of its own that is killed
// when `timeout` passes, and waits for the program's own exit: children it leaves in the
// background (still holding its output, perhaps) are neither waited for nor killed. The program
// is killed should this process end first.
RunResult run_program(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                      bool capture_output);

}  // namespace host
