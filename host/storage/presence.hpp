// When each console last asked its gui-session anything, for operators (`gui-session status`):
// one empty file per console that has sent a readiness report, in consoles.seen/ in the state
// directory, whose modification time the console's tool moves on at most once a second. A poll
// thus costs no write, and a console that stops asking shows its last request. Events name
// consoles too, but only a console with a kept report has a mark, so the marks are as many as
// the reports (consoles.hpp) at most.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/unique_fd.hpp"

namespace host {

class Presence {
 public:
  explicit Presence(std::filesystem::path state_dir);

  // The console this tool serves (its instance, from its events); its mark, when it has one,
  // moves on.
  void serving(const std::string& instance);
  // The console of a readiness report just kept: its mark is made when missing.
  void reported(const std::string& instance);
  // A request came: the mark moves on when it was last moved a second ago or more.
  void heard();

  // When the console of that instance was last heard, host ms since the epoch.
  static std::optional<long long> last_heard(const std::filesystem::path& state_dir,
                                             const std::string& instance);
  // Removes the marks of those consoles (whose reports are no longer kept).
  static void forget(const std::filesystem::path& state_dir,
                     const std::vector<std::string>& instances);

 private:
  void open_mark(const std::string& instance, bool create);

  std::filesystem::path dir_;
  std::string instance_;
  common::UniqueFd mark_;
  std::chrono::steady_clock::time_point moved_{};
};

}  // namespace host
