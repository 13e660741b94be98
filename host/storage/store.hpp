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

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/result.hpp"
#include "common/unique_fd.hpp"
#include "host/engine/state.hpp"

namespace host {

// A new random id for a fresh session state (engine.hpp: initial_state).
std::string new_state_id();

// One stored version of the state, shared and never changed.
using StateRef = std::shared_ptr<const State>;

// What a change of the state makes: the next state, and what else it found out on the way.
template <class Outcome>
struct Changed {
  State state;
  Outcome outcome;
};

// How long the tool waits for a lock of the state directory: well inside the console's wait for
// an answer, so that a tool stopped while it holds one (SIGSTOP) delays the others' answers by
// this much and no more.
inline constexpr std::chrono::milliseconds kLockDeadline{3000};

// Holds a flock for one scope.
class FileLock {
 public:
  // Takes it without waiting (`operation` with LOCK_NB), or waits for it (interrupted waits go on).
  FileLock(int fd, int operation);
  // Waits for it up to `deadline`; the error says which process holds it, when that is known.
  static common::Result<FileLock> within(int fd, int operation, std::chrono::milliseconds deadline,
                                         const std::string& what);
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
  // that has none yet. The directory is opened once, never through a link, and refused when
  // another user owns it or others may write in it. Temporaries that killed writers left in it
  // are removed.
  static common::Result<Store> open(const std::filesystem::path& dir, std::function<State()> fresh);

  // The current state. The same pointer comes back for as long as the stored version does not
  // change, so callers may keep what they derived from it. A stored version that reads needs no
  // lock: versions are replaced whole.
  common::Result<StateRef> read();
  // The state as it stands without taking any lock: the stored version when it reads, else the
  // last one this store read or wrote (for answers to requests that could not change it).
  common::Result<StateRef> current();
  // Applies `change` to the current state under the exclusive lock and stores what it returns
  // when that differs. A change that fails stores nothing and its error comes back (a state
  // made fresh, or recovered from one set aside, is stored all the same).
  common::Result<StateRef> update(const std::function<common::Result<State>(const State&)>& change);
  // The same for a change that also finds out something under the lock: its `outcome` comes back
  // beside the stored state.
  template <class Outcome>
  common::Result<std::pair<StateRef, Outcome>> update(
      const std::function<common::Result<Changed<Outcome>>(const State&)>& change);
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
  // The state directory, open: every file in it is reached from here (openat, renameat), never
  // through its path again.
  int dir_fd() const { return dir_fd_.get(); }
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
  Store(std::filesystem::path dir, common::UniqueFd dir_fd, common::UniqueFd lock,
        common::UniqueFd apply_lock, std::function<State()> fresh)
      : dir_(std::move(dir)),
        state_path_(dir_ / "session.json"),
        dir_fd_(std::move(dir_fd)),
        lock_(std::move(lock)),
        apply_lock_(std::move(apply_lock)),
        fresh_(std::move(fresh)) {}
  common::Result<FileLock> lock(int operation);
  // The stored state, or null when there is none (yet). With `locked` (the exclusive lock
  // held), a stored state that does not read is set aside and null comes back; without, it is
  // an error.
  common::Result<StateRef> load(bool locked);
  // What follows a state that was set aside: the last good copy when one reads, else a fresh
  // state; either way it says why in its `state_error`.
  State recovered(const std::string& aside);
  common::Result<StateRef> save(State state);

  std::filesystem::path dir_;
  std::filesystem::path state_path_;
  common::UniqueFd dir_fd_;
  common::UniqueFd lock_;
  common::UniqueFd apply_lock_;
  std::function<State()> fresh_;
  std::string set_aside_;  // the name a refused state was kept under, in this lock's scope
  StateRef last_good_;     // the last version read or written before it
  // The last state read or written, with the version of the file it came from.
  StateRef cached_;
  Version cached_version_;
};

template <class Outcome>
common::Result<std::pair<StateRef, Outcome>> Store::update(
    const std::function<common::Result<Changed<Outcome>>(const State&)>& change) {
  std::optional<Outcome> outcome;
  auto stored = update([&](const State& current) -> common::Result<State> {
    auto changed = change(current);
    if (!changed) return common::fail(std::move(changed.error()));
    outcome.emplace(std::move(changed->outcome));
    return std::move(changed->state);
  });
  if (!stored) return common::fail(std::move(stored.error()));
  return std::pair<StateRef, Outcome>(std::move(*stored), std::move(*outcome));
}

}  // namespace host
