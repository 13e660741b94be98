// Whether the game server runs, as the configuration says to find out: a pid file whose
// process lives, or a status command that exits with 0.
#pragma once

#include "host/effects/configuration.hpp"

namespace host {

enum class GameServer { kRunning, kStopped, kUnknown };

// Asks now (a status command gets 2 s). Unknown when the configuration names no way to tell,
// the status command cannot be started or does not answer in time, or the pid file does not
// hold a process id.
GameServer game_server_state(const Options& options);

const char* game_server_text(GameServer state);  // "running", "stopped", "unknown"

}  // namespace host
