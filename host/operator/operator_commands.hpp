// The operators' commands beside the protocol loop: `gui-session history`, `show N`,
// `restore N [--apply]` and `status`, in plain text for people or, with --json, JSON for
// scripts. They read the state directory as the consoles' tools leave it; only restore changes
// it, under the same locks as a console would.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "host/effects/configuration.hpp"
#include "host/engine/content.hpp"
#include "host/system/invocation.hpp"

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

// Runs the command as `invocation.login_user`; writes its answer to `out` and an error to
// `err`. Returns the exit status: 0, or 1 for a bad entry number, a state that does not read,
// a restore that could not be made or an Apply that failed.
int run_command(const Command& command, const Options& options, const Content& content,
                const Invocation& invocation, std::ostream& out, std::ostream& err);

}  // namespace host
