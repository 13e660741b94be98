// The installed program as a terminal runs it: no display (DISPLAY and WAYLAND_DISPLAY unset),
// standard output and standard error apart.
#pragma once

#include <string>
#include <vector>

#include "tools/local_sshd/process.hpp"

namespace shell::testing {

struct CliRun {
  int status = -1;
  std::string output;
  std::string error;
};

// Runs CONSOLE_PROGRAM with `args`; `path_first`, when given, goes in front of PATH.
inline CliRun run_cli(const std::vector<std::string>& args, const std::string& path_first = {}) {
  test_support::TempDir dir("console-cli");
  const std::string error_file = (dir.path() / "stderr").string();
  std::vector<std::string> command{"sh", "-c",
                                   R"(exec env -u DISPLAY -u WAYLAND_DISPLAY "$@" 2>"$CLI_ERRORS")",
                                   "sh", CONSOLE_PROGRAM};
  command.insert(command.end(), args.begin(), args.end());
  std::vector<std::string> environment{"CLI_ERRORS=" + error_file};
  if (!path_first.empty()) {
    environment.push_back(test_support::ScopedPath::prepended(path_first).insert(0, "PATH="));
  }
  test_support::Child child(command, {.environment = environment});
  CliRun run;
  run.output = child.read_to_end();
  run.status = child.wait();
  run.error = test_support::read_file(error_file);
  return run;
}

}  // namespace shell::testing
