// The console's command line, read with GLib's option parser before anything opens a display,
// so that --help, --version, --check, --status and every refusal work in a terminal without one.
#pragma once

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

#include "shell/config.hpp"
#include "shell/status_sweep.hpp"

namespace shell {

// What a run does once the arguments are read. Without options: a window for the build's
// default host.
struct RunOptions {
  // The SSH server the console logs in to, as yrn@host.
  std::string host;
  // Whether --host named it (the window then shows the host beside the page's title).
  bool host_given = false;
  // --check: test the connection in the terminal instead of opening a window.
  bool check = false;
  // --status: the hosts to sweep instead of opening a window (the arguments, then those of
  // --hosts FILE; the default host when none is named), how many at once, and whether as JSON.
  bool status = false;
  std::vector<std::string> status_hosts{};
  std::size_t jobs = kDefaultStatusJobs;
  bool json = false;
  // --scene: how the background moves.
  SceneMode scene = SceneMode::kAuto;
  // --notify: which desktop notifications the console sends.
  NotifyLevel notify = NotifyLevel::kAll;
};

// The run ends at once: --help and --version (status 0, text for standard output) or an
// argument that cannot be used (status 2, text for standard error).
struct ExitNow {
  int status = 0;
  std::string output;
  std::string error;
};

// Reads argv (argv[0] is the program). Opens no display and changes nothing outside.
std::variant<RunOptions, ExitNow> parse_command_line(int argc, char** argv);

// The --help text, as the man page vantelo-console(1) describes it.
std::string help_text();

}  // namespace shell
