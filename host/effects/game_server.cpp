#include "host/effects/game_server.hpp"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <string>
#include <string_view>

#include "host/effects/run.hpp"
#include "host/storage/side_file.hpp"

namespace host {

namespace {

constexpr auto kStatusTimeout = std::chrono::seconds(2);
constexpr std::size_t kMaxPidFileBytes = 64;

// The decimal number a pid file begins with, after any white space and a plus sign (what
// follows it, such as the line's end, is ignored); 0 when it holds none or one out of range.
long long pid_in(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t\n\v\f\r");
  if (start == std::string_view::npos) return 0;
  text.remove_prefix(start);
  if (text.starts_with('+')) text.remove_prefix(1);
  long long pid = 0;
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), pid);
  return parsed.ec == std::errc() ? pid : 0;
}

}  // namespace

GameServer game_server_state(const Options& options) {
  if (!options.pid_file.empty()) {
    std::string text;
    if (!read_whole_file(options.pid_file, text)) {
      return errno == ENOENT ? GameServer::kStopped : GameServer::kUnknown;
    }
    if (text.size() > kMaxPidFileBytes) return GameServer::kUnknown;
    const long long pid = pid_in(text);
    if (pid <= 0 || pid > 0x7fffffff) return GameServer::kUnknown;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM ? GameServer::kRunning
                                                                     : GameServer::kStopped;
  }
  if (options.status_command.empty()) return GameServer::kUnknown;
  const RunResult run = run_program(options.status_command, kStatusTimeout, false);
  if (!run.started || run.timed_out || run.exit_status == 127) return GameServer::kUnknown;
  return run.exit_status == 0 ? GameServer::kRunning : GameServer::kStopped;
}

const char* game_server_text(GameServer state) {
  switch (state) {
    case GameServer::kRunning:
      return "running";
    case GameServer::kStopped:
      return "stopped";
    case GameServer::kUnknown:
      break;
  }
  return "unknown";
}

}  // namespace host
