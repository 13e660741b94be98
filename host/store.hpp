// The shared session state on disk: one JSON file in the state directory, changed only under
// an exclusive lock on a lock file beside it and replaced atomically (write to a temporary
// file, fsync, rename over the old one, fsync the directory), so that every console's
// gui-session sees one state and a process killed at any moment leaves the old or the new one.
// Since a reader can only ever open a whole version, a poll whose file is still the version it
// read last needs neither the lock nor a parse.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "common/unique_fd.hpp"
#include "host/state.hpp"

namespace host {

// Replaces `path` by a file holding `bytes` (mode `mode`), crash-safely as above. The new file's
// times are the precise current time, so that no two versions look alike to a reader comparing
// (inode, size, times), even when one reuses the other's inode within one tick of the file
// system's coarse clock.
common::Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                     mode_t mode);

// One stored version of the state, shared and never changed.
using StateRef = std::shared_ptr<const State>;

class Store {
 public:
  // Creates the directory (owner only) when missing. `fresh` makes the state of a directory
  // that has none yet.
  static common::Result<Store> open(const std::filesystem::path& dir,
                                    std::function<State()> fresh);

  // The current state. The same pointer comes back for as long as the stored version does not
  // change, so callers may keep what they derived from it.
  common::Result<StateRef> read();
  // Applies `change` to the current state under the exclusive lock and stores what it returns
  // when that differs.
  common::Result<StateRef> update(const std::function<State(const State&)>& change);
  // Runs `work` under the exclusive lock (for other files of the directory).
  common::Status locked(const std::function<common::Status()>& work);

  const std::filesystem::path& dir() const { return dir_; }
  const std::filesystem::path& state_path() const { return state_path_; }

 private:
  Store(std::filesystem::path dir, common::UniqueFd lock, std::function<State()> fresh)
      : dir_(std::move(dir)),
        state_path_(dir_ / "session.json"),
        lock_(std::move(lock)),
        fresh_(std::move(fresh)) {}
  // The stored state, or null when there is none (yet). Called with the lock held.
  common::Result<StateRef> load();
  common::Result<StateRef> save(State state);

  std::filesystem::path dir_;
  std::filesystem::path state_path_;
  common::UniqueFd lock_;
  std::function<State()> fresh_;
  // The last state read or written, with the identity of the file it came from.
  StateRef cached_;
  struct stat cached_stat_ {};
};

}  // namespace host
