// The tool's configuration: where the session state lives, what Apply writes and runs, how to
// tell that the game server runs (main/options.hpp reads it from the command line and a file).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace host {

struct Options {
  std::filesystem::path state_dir;          // the shared session state
  std::filesystem::path settings_file;      // the game settings file that Apply writes
  std::vector<std::string> status_command;  // exit status 0: the game server runs
  std::filesystem::path pid_file;           // or: the server runs while this pid lives
  std::vector<std::string> apply_hook;      // run after Apply with the settings file's path
  std::filesystem::path releases_dir;       // UI bundles offered to consoles
  std::string native_feed;                  // the console release feed's address
  std::filesystem::path content;            // the content file (normally found by itself)
  std::string user;                         // started as root, the tool runs as this account
  std::size_t history_entries = 100;        // Applies kept in the history
  bool help = false;
  bool version = false;  // --version: print the tool's version
};

// The most entries the history may be set to keep.
inline constexpr std::size_t kMaxHistoryEntries = 10'000;

}  // namespace host
