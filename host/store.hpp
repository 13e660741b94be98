// The shared session state on disk: one JSON file in the state directory, changed only under
// an exclusive lock on a lock file beside it and replaced atomically (common/atomic_file.hpp),
// so that every console's gui-session sees one state and a process killed at any moment leaves
// the old or the new one.
//
// Every stored version carries a random generation, written first in the file at a fixed
// place. A reader can only ever open a whole version, so a poll whose file still holds the
// generation it read last (and the same size and modification time, which a hand edit
// changes) needs neither the lock nor a parse: one small read of the file's head confirms it,
// whatever the file system does with inode numbers and times.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "common/unique_fd.hpp"
#include "host/state.hpp"

namespace host {

// `bytes` random bytes in lowercase hex; nullopt when no randomness is to be had.
std::optional<std::string> random_hex(std::size_t bytes);
// A new random id for a fresh session state (engine.hpp: initial_state).
std::string new_state_id();

// One stored version of the state, shared and never changed.
using StateRef = std::shared_ptr<const State>;

// Holds a flock for one scope.
class FileLock {
 public:
  FileLock(int fd, int operation);
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool ok() const { return ok_; }

 private:
  int fd_;
  bool ok_ = false;
};

class Store {
 public:
  // Creates the directory (owner only) when missing. `fresh` makes the state of a directory
  // that has none yet.
  static common::Result<Store> open(const std::filesystem::path& dir, std::function<State()> fresh);

  // The current state. The same pointer comes back for as long as the stored version does not
  // change, so callers may keep what they derived from it.
  common::Result<StateRef> read();
  // Applies `change` to the current state under the exclusive lock and stores what it returns
  // when that differs.
  common::Result<StateRef> update(const std::function<State(const State&)>& change);
  // Runs `work` under the exclusive lock (for other files of the directory).
  common::Status locked(const std::function<common::Status()>& work);
  // The apply lock, when no other tool holds it (without waiting): its holder is the tool whose
  // Apply is under way. It is never taken while waiting for the state's lock is possible the
  // other way round, so the two never deadlock.
  std::optional<FileLock> try_lock_apply();

  // The state stored in `dir`, read without a lock and without changing anything (for
  // operators' commands): nullopt when none is stored yet; an error naming the file when it
  // does not read.
  static common::Result<std::optional<State>> peek(const std::filesystem::path& dir);

  const std::filesystem::path& dir() const { return dir_; }
  const std::filesystem::path& state_path() const { return state_path_; }

  // What identifies one stored version. Public for tests.
  struct Version {
    std::string generation;  // empty: the file has none (written by hand), never the same
    off_t size = 0;
    timespec modified{};
    bool same(const Version& other) const;
  };
  // The version of the open state file `fd`; nullopt when it cannot be read.
  static std::optional<Version> version_of(int fd);

 private:
  Store(std::filesystem::path dir, common::UniqueFd lock, common::UniqueFd apply_lock,
        std::function<State()> fresh)
      : dir_(std::move(dir)),
        state_path_(dir_ / "session.json"),
        lock_(std::move(lock)),
        apply_lock_(std::move(apply_lock)),
        fresh_(std::move(fresh)) {}
  // The stored state, or null when there is none (yet). Called with the lock held.
  common::Result<StateRef> load();
  common::Result<StateRef> save(State state);

  std::filesystem::path dir_;
  std::filesystem::path state_path_;
  common::UniqueFd lock_;
  common::UniqueFd apply_lock_;
  std::function<State()> fresh_;
  // The last state read or written, with the version of the file it came from.
  StateRef cached_;
  Version cached_version_;
};

}  // namespace host
