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

// The whole environment of a program the tool runs, whatever the tool's caller had: PATH
// /usr/local/bin:/usr/bin:/bin, HOME of the tool's user, LANG=C.UTF-8, USER and LOGNAME.
std::vector<std::string> child_environment();

// Runs argv with standard input from /dev/null, in a process group of its own that is killed
// when `timeout` passes, and waits for the program's own exit: children it leaves in the
// background (still holding its output, perhaps) are neither waited for nor killed. The program
// is killed should this process end first. It runs in the tool's directory (/), with
// child_environment() and no descriptor but 0-2.
RunResult run_program(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                      bool capture_output);

}  // namespace host
