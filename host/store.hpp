// The shared session state on disk: one JSON file in the state directory, changed only under
// an exclusive lock on a lock file beside it and replaced atomically (write to a temporary
// file, fsync, rename over the old one, fsync the directory), so that every console's
// gui-session sees one state and a process killed at any moment leaves the old or the new one.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "common/unique_fd.hpp"
#include "host/state.hpp"

namespace host {

// Replaces `path` by a file holding `bytes` (mode `mode`), crash-safely as above.
common::Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                     mode_t mode);

class Store {
 public:
  // Creates the directory (owner only) when missing. `fresh` makes the state of a directory
  // that has none yet.
  static common::Result<Store> open(const std::filesystem::path& dir,
                                    std::function<State()> fresh);

  // The current state, under a shared lock.
  common::Result<State> read();
  // Applies `change` to the current state under the exclusive lock and stores what it returns
  // when that differs.
  common::Result<State> update(const std::function<State(const State&)>& change);
  // Runs `work` under the exclusive lock (for other files of the directory).
  common::Status locked(const std::function<common::Status()>& work);

  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path state_path() const { return dir_ / "session.json"; }

 private:
  Store(std::filesystem::path dir, common::UniqueFd lock, std::function<State()> fresh)
      : dir_(std::move(dir)), lock_(std::move(lock)), fresh_(std::move(fresh)) {}
  common::Result<State> load();
  common::Status save(const State& state);

  std::filesystem::path dir_;
  common::UniqueFd lock_;
  std::function<State()> fresh_;
  // The last state read or written, with the identity of the file it came from, so that a
  // poll does not parse an unchanged file again.
  std::optional<State> cached_;
  struct stat cached_stat_ {};
};

}  // namespace host
