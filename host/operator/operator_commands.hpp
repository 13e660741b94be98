// The operators' commands beside the protocol loop: `gui-session history`, `show N`,
// `restore N [--apply]` and `status`, in plain text for people or, with --json, JSON for
// scripts. They read the state directory as the consoles' tools leave it; only restore changes
// it, under the same locks as a console would.
#pragma once

#include <iosfwd>

#include "host/effects/configuration.hpp"
#include "host/engine/content.hpp"
#include "host/operator/command_line.hpp"
#include "host/system/invocation.hpp"

namespace host {

// Runs the command as `invocation.login_user`; writes its answer to `out` and an error to
// `err`. Returns the exit status: 0, or 1 for a bad entry number, a state that does not read,
// a restore that could not be made or an Apply that failed.
int run_command(const Command& command, const Options& options, const Content& content,
                const Invocation& invocation, std::ostream& out, std::ostream& err);

}  // namespace host
