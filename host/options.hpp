// gui-session's settings: command-line options over an optional JSON configuration file.
//
// Started through sudo, the tool serves a login user who may pass it anything sudo lets
// through. It then takes no option that changes what it runs, reads or writes, finds its home
// in the password database rather than in the environment, and reads its configuration file
// only when root or its own user owns it and no one else may write it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/result.hpp"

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

// How the tool was started.
struct Invocation {
  bool through_sudo = false;  // SUDO_UID or SUDO_USER is set
  std::string sudo_user;      // who ran sudo, for the refusal's text
  std::string login_user{};   // who is at work: the user who ran sudo, else the tool's user
  uid_t uid = 0;              // the user the tool runs as
  std::string home;           // HOME; through sudo, the password database's home of `uid`
};

// The invocation of this process, from its environment and credentials.
Invocation current_invocation();

// The most entries the history may be set to keep.
inline constexpr std::size_t kMaxHistoryEntries = 10'000;

// Usage text for --help.
std::string usage();

// Reads argv. `--config FILE` names the configuration file; without it `default_config` is
// read when it exists. Options given on the command line win over the file's. Every error
// names the option or the file and what is wrong with it.
common::Result<Options> parse_options(const std::vector<std::string>& args,
                                      const std::filesystem::path& default_config,
                                      const Invocation& invocation);

}  // namespace host
