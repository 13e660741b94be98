// The game server's state from its pid file: which texts name a process, and what a process
// that lives, one that is gone and a file that is missing or holds no pid each report.
#include "host/effects/game_server.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

struct PidFile {
  fs::path path = fs::temp_directory_path() / ("game-server-" + std::to_string(::getpid()) + "-" +
                                               std::to_string(std::random_device{}()));
  ~PidFile() { fs::remove(path); }
  host::GameServer state_with(const std::string& text) const {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    host::Options options;
    options.pid_file = path;
    return host::game_server_state(options);
  }
};

// A process id that no process has: a child that has ended and been reaped.
pid_t ended_pid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

TEST(GameServer, APidFileNamesTheProcessItBeginsWith) {
  using host::GameServer;
  const std::string own = std::to_string(::getpid());
  const std::string ended = std::to_string(ended_pid());
  const struct {
    std::string text;
    GameServer state;
  } cases[] = {
      {own, GameServer::kRunning},
      {own + "\n", GameServer::kRunning},
      {"  \t" + own + "\n", GameServer::kRunning},
      {"+" + own, GameServer::kRunning},
      {own + " game-server\n", GameServer::kRunning},
      {ended + "\n", GameServer::kStopped},
      {"", GameServer::kUnknown},
      {"\n", GameServer::kUnknown},
      {"game-server " + own, GameServer::kUnknown},
      {"0", GameServer::kUnknown},
      {"-" + own, GameServer::kUnknown},
      {"+-" + own, GameServer::kUnknown},
      {"2147483648", GameServer::kUnknown},
      {"99999999999999999999", GameServer::kUnknown},
      {std::string(64, ' ') + own, GameServer::kUnknown},  // longer than any pid file
  };
  PidFile file;
  for (const auto& c : cases) {
    EXPECT_EQ(file.state_with(c.text), c.state) << "pid file: \"" << c.text << "\"";
  }
}

TEST(GameServer, AMissingPidFileMeansStopped) {
  host::Options options;
  options.pid_file = PidFile().path;
  EXPECT_EQ(host::game_server_state(options), host::GameServer::kStopped);
}

}  // namespace
