// Starting a child program the way every program the console starts is started: its standard
// streams as the caller sets them up, every other descriptor of ours closed, no signal blocked
// and SIGPIPE at its default, whatever the spawning thread and the libraries in this process
// have set or opened.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <expected>
#include <functional>

namespace common {

// Adds the file actions that set up the child's descriptors 0 to 2; returns 0 or an error
// number.
using StreamActions = std::function<int(posix_spawn_file_actions_t& actions)>;

// Spawns argv[0] with `argv` (null-terminated) and this process's environment, looked up
// through PATH when `search_path`. The child's pid, or the error number.
std::expected<pid_t, int> spawn_child(char* const argv[], bool search_path,
                                      const StreamActions& streams);

}  // namespace common
