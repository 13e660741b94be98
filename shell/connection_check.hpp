// vantelo-console --check: why a console can or cannot connect, told in a terminal.
//
// The check starts the link exactly as the window does (the same ssh command line, through
// control::start_client_link), except that ssh's standard error is kept instead of discarded,
// sends the tool's "snapshot" request, and then reports each step of the way (the ssh client,
// the server, its host key, the login, sudo, the tool, the snapshot) with its result and, for
// the step that failed, what ssh or the host said and what to do about it.
#pragma once

#include <ostream>

#include "control/client.hpp"

namespace shell {

// Writes the report to `out`; returns 0 when the console would connect, 1 when not.
int run_connection_check(const control::ClientOptions& options, std::ostream& out);

}  // namespace shell
