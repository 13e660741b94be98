#include "common/spawn.hpp"

#include <csignal>

extern char** environ;

namespace common {

std::expected<pid_t, int> spawn_child(char* const argv[], bool search_path,
                                      const StreamActions& streams) {
  posix_spawn_file_actions_t actions;
  if (const int error = posix_spawn_file_actions_init(&actions); error != 0) {
    return std::unexpected(error);
  }
  posix_spawnattr_t attributes;
  if (const int error = posix_spawnattr_init(&attributes); error != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return std::unexpected(error);
  }
  sigset_t none;
  sigemptyset(&none);
  sigset_t sigpipe;
  sigemptyset(&sigpipe);
  sigaddset(&sigpipe, SIGPIPE);
  // Every step is checked: a failed one would start the child with the wrong streams, with
  // descriptors of ours (libraries open files without close-on-exec) or the wrong signals.
  int error = streams(actions);
  if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (error == 0) error = posix_spawnattr_setsigmask(&attributes, &none);
  if (error == 0) error = posix_spawnattr_setsigdefault(&attributes, &sigpipe);
  if (error == 0) {
    error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  pid_t pid = -1;
  if (error == 0) {
    error = search_path ? posix_spawnp(&pid, argv[0], &actions, &attributes, argv, environ)
                        : posix_spawn(&pid, argv[0], &actions, &attributes, argv, environ);
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return std::unexpected(error);
  return pid;
}

}  // namespace common
