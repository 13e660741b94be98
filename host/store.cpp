/*
 * Loads, changes and saves the session state under a file lock, keeping the last version in
 * memory. A read whose file still matches the remembered identity returns the cached pointer;
 * otherwise it loads under a shared lock, and falls into update when nothing is stored yet. An
 * update loads, applies the change and saves within one exclusive lock, so no other update can
 * slip in between. The cached state and its file identity belong together: load and save set both,
 * or drop the state.
 */
#include "host/store.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <iostream>
#include <optional>

namespace host {

namespace fs = std::filesystem;

namespace {

// Reads errno, so call it before anything else can overwrite the failed call's value.
std::string system_error(const std::string& what, const fs::path& path) {
  return what + " " + path.string() + ": " + std::strerror(errno);
}

// A rename is recorded in the directory, so syncing the file alone would not make its new name
// durable.
common::Status fsync_dir(const fs::path& dir) {
  common::UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd || ::fsync(fd.get()) != 0) return common::fail(system_error("Cannot sync", dir));
  return {};
}

// Holds a flock for one scope.
class FileLock {
 public:
  FileLock(int fd, int operation) : fd_(fd) {
    // A signal can interrupt the wait, which is then resumed; another error leaves ok_ false, and
    // the destructor unlocks nothing.
    while ((ok_ = ::flock(fd_, operation) == 0) == false && errno == EINTR) {
    }
  }
  ~FileLock() {
    if (ok_) ::flock(fd_, LOCK_UN);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool ok() const { return ok_; }

 private:
  int fd_;
  bool ok_ = false;
};

// The change time also reveals an edit in place that put the old modification time back.
bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace

common::Status write_file_atomically(const fs::path& path, std::string_view bytes, mode_t mode) {
  // The temporary file sits beside the target because rename replaces atomically only within one
  // file system. Its name is fixed, so writers of the same path must exclude each other; save runs
  // under update's exclusive lock.
  const fs::path temporary = path.string() + ".tmp";
  common::UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (!fd) return common::fail(system_error("Cannot write", temporary));
  ::fchmod(fd.get(), mode);  // an older temporary file may have had another mode
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return common::fail(system_error("Cannot write", temporary));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const timespec times[2] = {now, now};
  if (::futimens(fd.get(), times) != 0) return common::fail(system_error("Cannot stamp", temporary));
  // Contents and times must reach the disk before the rename, or a crash could leave the new name
  // on incomplete data.
  if (::fsync(fd.get()) != 0) return common::fail(system_error("Cannot sync", temporary));
  fd.reset();
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    return common::fail(system_error("Cannot replace", path));
  }
  // A bare file name has an empty parent path, which stands for the current directory. A failure
  // here is reported although the new file is already in place.
  return fsync_dir(path.parent_path().empty() ? fs::path(".") : path.parent_path());
}

common::Result<Store> Store::open(const fs::path& dir, std::function<State()> fresh) {
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) return common::fail("Cannot create the state directory " + dir.string() + ": " + error.message());
  ::chmod(dir.c_str(), 0700);
  // The lock needs a file of its own: each save replaces the state file, and a lock on the old
  // inode would not exclude whoever opens the new one.
  const fs::path lock_path = dir / "lock";
  common::UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!lock) return common::fail(system_error("Cannot open the lock file", lock_path));
  return Store(dir, std::move(lock), std::move(fresh));
}

// A null StateRef is a success meaning "nothing stored"; a failure means the file could not be
// examined.
common::Result<StateRef> Store::load() {
  const fs::path& path = state_path();
  common::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    // Only a missing file counts as no state. Something like a denied permission is reported, so
    // that update doesn't store a fresh state over an existing one.
    if (errno != ENOENT) return common::fail(system_error("Cannot read", path));
    cached_.reset();
    return StateRef();
  }
  struct stat info {};
  // Taken from the open descriptor, so identity and bytes describe the same file.
  if (::fstat(fd.get(), &info) != 0) return common::fail(system_error("Cannot read", path));
  if (cached_ && same_file(info, cached_stat_)) return cached_;
  std::string text(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  // With exceptions turned off, a syntax error gives a discarded value, handled below like a
  // malformed state.
  const Json json = Json::parse(text, nullptr, false);
  std::optional<State> state = json.is_discarded() ? std::nullopt : state_from_json(json);
  if (!state) {
    // Not written by us (atomic replacement never leaves a partial file): keep it for the
    // operator and start afresh rather than refuse every console.
    const fs::path aside = path.string() + ".unreadable";
    ::rename(path.c_str(), aside.c_str());
    std::cerr << "gui-session: " << path.string() << " was unreadable, moved to " << aside.string()
              << "\n";
    cached_.reset();
    return StateRef();
  }
  cached_ = std::make_shared<const State>(std::move(*state));
  cached_stat_ = info;
  return cached_;
}

common::Result<StateRef> Store::save(State state) {
  const fs::path& path = state_path();
  if (auto written = write_file_atomically(path, common::compact_json(to_json(state)), 0600); !written) {
    cached_.reset();
    return common::fail(written.error());
  }
  auto saved = std::make_shared<const State>(std::move(state));
  struct stat info {};
  // The identity is taken after the rename, which may itself move the change time. If it can't be
  // had, the cache is dropped and the next read loads the file.
  if (::stat(path.c_str(), &info) == 0) {
    cached_ = saved;
    cached_stat_ = info;
  } else {
    cached_.reset();
  }
  return StateRef(std::move(saved));
}

common::Result<StateRef> Store::read() {
  // The version read last is still the stored one: no lock and no parse needed.
  struct stat info {};
  if (cached_ && ::stat(state_path().c_str(), &info) == 0 && same_file(info, cached_stat_)) {
    return cached_;
  }
  {
    FileLock lock(lock_.get(), LOCK_SH);
    if (!lock.ok()) return common::fail("Cannot lock the session state");
    auto stored = load();
    // Returns a failure or a found state; only a successful null goes on to update, which loads
    // again under its own lock and so finds a state another process stored meanwhile.
    if (!stored || *stored) return stored;
  }
  // The first state of a directory is made and stored once, so that every reader sees the
  // same one (and the same context).
  return update([](const State& state) { return state; });
}

common::Result<StateRef> Store::update(const std::function<State(const State&)>& change) {
  FileLock lock(lock_.get(), LOCK_EX);
  if (!lock.ok()) return common::fail("Cannot lock the session state");
  auto stored = load();
  if (!stored) return stored;
  // A fresh state is saved even if the change leaves it as it was, so the directory has a file
  // afterwards.
  if (!*stored) return save(change(fresh_()));
  State next = change(**stored);
  // An unchanged state is not rewritten, so the file keeps its identity and cached readers need
  // not parse again.
  if (next == **stored) return stored;
  return save(std::move(next));
}

// The work must not call update or locked on this store: they lock the same descriptor, and the
// inner unlock would release the outer lock too early.
common::Status Store::locked(const std::function<common::Status()>& work) {
  FileLock lock(lock_.get(), LOCK_EX);
  if (!lock.ok()) return common::fail("Cannot lock the session state");
  return work();
}

}  // namespace host
