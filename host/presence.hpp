// When each console last asked its gui-session anything, for operators (`gui-session status`):
// one empty file per console in consoles.seen/ in the state directory, whose modification
// time the console's tool moves on at most once a second. A poll thus costs no write, and a
// console that stops asking shows its last request.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "common/unique_fd.hpp"

namespace host {

class Presence {
 public:
  explicit Presence(std::filesystem::path state_dir);

  // The console this tool serves (its instance, from its readiness report or its events).
  void serving(const std::string& instance);
  // A request came: the mark moves on when it was last moved a second ago or more.
  void heard();

  // When the console of that instance was last heard, host ms since the epoch.
  static std::optional<long long> last_heard(const std::filesystem::path& state_dir,
                                             const std::string& instance);
  // Removes the marks of every console but those of `instances`.
  static void keep_only(const std::filesystem::path& state_dir,
                        const std::set<std::string>& instances);

 private:
  static std::filesystem::path mark_path(const std::filesystem::path& state_dir,
                                         const std::string& instance);

  std::filesystem::path dir_;
  std::string instance_;
  common::UniqueFd mark_;
  std::chrono::steady_clock::time_point moved_{};
};

}  // namespace host
