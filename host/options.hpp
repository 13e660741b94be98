// gui-session's settings: command-line options over an optional JSON configuration file.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace host {

struct Options {
  std::filesystem::path state_dir;      // the shared session state
  std::filesystem::path settings_file;  // the game settings file that Apply writes
  std::vector<std::string> status_command;  // exit status 0: the game server runs
  std::filesystem::path pid_file;       // or: the server runs while this pid lives
  std::vector<std::string> apply_hook;  // run after Apply with the settings file's path
  std::filesystem::path releases_dir;   // UI bundles offered to consoles
  std::string native_feed;              // the console release feed's address
  std::filesystem::path content;        // the content file (normally found by itself)
  bool help = false;
};

// Usage text for --help.
std::string usage();

// Reads argv. `--config FILE` names the configuration file; without it `default_config` is
// read when it exists. Options given on the command line win over the file's.
common::Result<Options> parse_options(const std::vector<std::string>& args,
                                      const std::filesystem::path& default_config,
                                      const std::string& home);

}  // namespace host
