/*
 * Finds out whether the game server runs, from a pid file if one is configured and otherwise from
 * the exit status of a status command. An unusable pid file gives "unknown" and does not lead on
 * to the command.
 */
#include "host/game_server.hpp"

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "host/run.hpp"
#include "host/side_file.hpp"

namespace host {

namespace {

constexpr auto kStatusTimeout = std::chrono::seconds(2);
constexpr std::size_t kMaxPidFileBytes = 64;

}  // namespace

GameServer game_server_state(const Options& options) {
  if (!options.pid_file.empty()) {
    std::string text;
    if (!read_whole_file(options.pid_file, text)) {
      return errno == ENOENT ? GameServer::kStopped : GameServer::kUnknown;
    }
    if (text.size() > kMaxPidFileBytes) return GameServer::kUnknown;
    long long pid = 0;
    try {
      pid = std::stoll(text);
    } catch (...) {
      return GameServer::kUnknown;
    }
    // Zero and negative numbers would make kill() address process groups instead of one process.
    if (pid <= 0 || pid > 0x7fffffff) return GameServer::kUnknown;
    // Signal 0 delivers nothing and only tests for the process; EPERM means it exists under
    // another account.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM ? GameServer::kRunning : GameServer::kStopped;
  }
  if (options.status_command.empty()) return GameServer::kUnknown;
  const RunResult run = run_program(options.status_command, kStatusTimeout, false);
  // Shells report 127 for a command not found, which says nothing about the server.
  if (!run.started || run.timed_out || run.exit_status == 127) return GameServer::kUnknown;
  return run.exit_status == 0 ? GameServer::kRunning : GameServer::kStopped;
}

const char* game_server_text(GameServer state) {
  switch (state) {
    case GameServer::kRunning: return "running";
    case GameServer::kStopped: return "stopped";
    case GameServer::kUnknown: break;
  }
  return "unknown";
}

}  // namespace host
