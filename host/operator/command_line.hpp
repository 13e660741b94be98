// An operator's command line: which command, its entry number and its flags.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace host {

struct Command {
  std::string name;      // "history", "show", "restore" or "status"
  long long number = 0;  // the entry of show and restore
  bool json = false;
  bool apply = false;  // restore --apply
};

// A command line taken apart: the command, when one is named, and the arguments left for
// parse_options (the options, which may stand before or after the command's words).
struct CommandLine {
  std::optional<Command> command;
  std::vector<std::string> options;
};

// An error text for a command line that names an unknown command, lacks an entry number or
// gives a flag to a command that takes none.
common::Result<CommandLine> split_command_line(const std::vector<std::string>& args);

}  // namespace host
