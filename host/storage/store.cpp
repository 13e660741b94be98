#include "host/storage/store.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

#include "common/atomic_file.hpp"
#include "common/hex.hpp"
#include "host/storage/side_file.hpp"
#include "host/system/account.hpp"
#include "host/system/clock.hpp"

namespace host {

namespace fs = std::filesystem;

namespace {

// The head of every stored version: the generation's member first, at a fixed place, and then
// the state's own members (order does not matter to JSON readers).
constexpr std::string_view kHeadPrefix = R"({"generation":")";
constexpr std::size_t kGenerationDigits = 32;
constexpr std::string_view kHeadSuffix = "\",";
constexpr std::size_t kHeadBytes = kHeadPrefix.size() + kGenerationDigits + kHeadSuffix.size();

std::string system_error(const std::string& what, const fs::path& path) {
  return what + " " + path.string() + ": " + std::strerror(errno);
}

common::Result<std::string> new_generation() {
  auto generation = common::random_hex(kGenerationDigits / 2);
  if (!generation) return common::fail("No random generation for the session state");
  return *generation;
}

// The file's text for a state: its head with `generation`, then the state's members.
std::string stored_text(const State& state, const std::string& generation) {
  const std::string body = common::compact_json(to_json(state));  // "{…}", never empty
  std::string text;
  text.reserve(kHeadBytes + body.size());
  text.append(kHeadPrefix).append(generation).append(kHeadSuffix).append(body, 1);
  return text;
}

// The files of the state directory that FileReplacement writes: what their killed writers left
// is removed under the exclusive lock, which every one of their writers holds.
constexpr const char* kReplacedFiles[] = {"session.json", "session.json.previous", "history.json",
                                          "consoles.json"};

// The process that holds a flock on the file `fd` is open on, from /proc/locks: "process 123
// (gui-session, stopped)"; empty when not known.
std::string lock_holder(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return {};
  char file[64];
  std::snprintf(file, sizeof file, "%02x:%02x:%llu", ::major(info.st_dev), ::minor(info.st_dev),
                static_cast<unsigned long long>(info.st_ino));
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, pid, where;
    fields >> number >> kind;
    if (kind == "->") continue;  // a waiter
    fields >> mode >> access >> pid >> where;
    if (kind != "FLOCK" || where != file) continue;
    std::string text = "process " + pid;
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string stat_line;
    if (std::getline(stat, stat_line)) {
      const std::size_t open = stat_line.find('('), close = stat_line.rfind(')');
      if (open != std::string::npos && close != std::string::npos && close + 2 < stat_line.size()) {
        const char state = stat_line[close + 2];
        text += " (" + stat_line.substr(open + 1, close - open - 1) +
                (state == 'T' || state == 't' ? ", stopped" : "") + ")";
      }
    }
    return text;
  }
  return {};
}

bool read_all(int fd, std::string& text) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

std::string new_state_id() {
  // Should randomness fail, the clock still tells states apart well enough to name them.
  return common::random_hex(16).value_or("t" + std::to_string(now_ms()));
}

FileLock::FileLock(int fd, int operation) : fd_(fd) {
  while ((ok_ = ::flock(fd_, operation) == 0) == false && errno == EINTR) {
  }
}

common::Result<FileLock> FileLock::within(int fd, int operation, std::chrono::milliseconds deadline,
                                          const std::string& what) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    FileLock lock(fd, operation | LOCK_NB);
    if (lock.ok()) return lock;
    if (errno != EWOULDBLOCK)
      return common::fail("Cannot lock " + what + ": " + std::strerror(errno));
    if (std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(20));
  }
  const std::string holder = lock_holder(fd);
  return common::fail(what + " is locked by " + (holder.empty() ? "another gui-session" : holder) +
                      " for more than " + std::to_string(deadline.count() / 1000) +
                      " s: nothing was changed; try again");
}

FileLock::~FileLock() {
  if (ok_) ::flock(fd_, LOCK_UN);
}

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(other.fd_), ok_(std::exchange(other.ok_, false)) {}

bool Store::Version::same(const Version& other) const {
  return !generation.empty() && generation == other.generation && size == other.size &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

std::optional<Store::Version> Store::version_of(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  Version version{.generation = {}, .size = info.st_size, .modified = info.st_mtim};
  char head[kHeadBytes];
  ssize_t got = 0;
  do {
    got = ::pread(fd, head, sizeof head, 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return std::nullopt;
  const std::string_view text(head, static_cast<std::size_t>(got));
  if (text.size() == kHeadBytes && text.starts_with(kHeadPrefix) && text.ends_with(kHeadSuffix)) {
    const std::string_view generation = text.substr(kHeadPrefix.size(), kGenerationDigits);
    if (common::is_lower_hex(generation)) version.generation = generation;
  }
  return version;
}

common::Result<Store> Store::open(const fs::path& dir, std::function<State()> fresh) {
  std::error_code error;
  if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), error);
  const bool made = ::mkdir(dir.c_str(), 0700) == 0;
  // Never through a link: whatever it points to is not the tool's to change.
  common::UniqueFd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir_fd) {
    if (errno == ELOOP || errno == ENOTDIR)
      return common::fail("The state directory " + dir.string() +
                          " is not a directory (a link, or another file): gui-session keeps "
                          "its state only in a directory of its own");
    return common::fail(system_error("Cannot open the state directory", dir));
  }
  struct stat info {};
  if (::fstat(dir_fd.get(), &info) != 0)
    return common::fail(system_error("Cannot open the state directory", dir));
  if (info.st_uid != ::geteuid()) {
    return common::fail("The state directory " + dir.string() + " belongs to " +
                        user_name(info.st_uid) + ", not to " + user_name(::geteuid()) +
                        " (the tool's user): gui-session keeps its state only in a directory "
                        "of its own");
  }
  if ((info.st_mode & 022) != 0) {
    return common::fail("The state directory " + dir.string() +
                        " may be written by other users: make it the tool's user's alone "
                        "(chmod 700 " +
                        dir.string() + ")");
  }
  if (made) ::fchmod(dir_fd.get(), 0700);  // whatever the umask
  // Close-on-exec: a hook started by the Apply must not keep the lock alive after us.
  common::UniqueFd lock(
      ::openat(dir_fd.get(), "lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!lock) return common::fail(system_error("Cannot open the lock file", dir / "lock"));
  common::UniqueFd apply_lock(
      ::openat(dir_fd.get(), "apply.lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!apply_lock)
    return common::fail(system_error("Cannot open the lock file", dir / "apply.lock"));
  Store store(dir, std::move(dir_fd), std::move(lock), std::move(apply_lock), std::move(fresh));
  // Killed writers' temporaries go, while no writer can be at work; a busy lock leaves them to
  // the next tool that opens the store.
  if (const FileLock held(store.lock_.get(), LOCK_EX | LOCK_NB); held.ok()) {
    for (const char* name : kReplacedFiles)
      common::remove_left_temporaries_at(store.dir_fd_.get(), name);
  }
  return store;
}

common::Result<FileLock> Store::lock(int operation) {
  return FileLock::within(lock_.get(), operation, kLockDeadline, "The session state");
}

common::Result<StateRef> Store::load(bool locked) {
  const fs::path& path = state_path();
  // Non-blocking, so that a FIFO in the file's place cannot hold the tool.
  common::UniqueFd fd(
      ::openat(dir_fd_.get(), "session.json", O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    if (errno != ENOENT && errno != ELOOP) return common::fail(system_error("Cannot read", path));
    if (errno == ENOENT) {
      cached_.reset();
      return StateRef();
    }
  }
  // The version read last, still stored: a poll's whole cost.
  if (fd && cached_) {
    if (const auto version = version_of(fd.get()); version && version->same(cached_version_))
      return cached_;
  }
  struct stat info {};
  if (fd && ::fstat(fd.get(), &info) != 0) return common::fail(system_error("Cannot read", path));
  std::optional<State> state;
  std::optional<Version> version;
  if (fd && S_ISREG(info.st_mode)) {
    version = version_of(fd.get());
    if (!version) return common::fail(system_error("Cannot read", path));
    std::string text(static_cast<std::size_t>(version->size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return common::fail(system_error("Cannot read", path));
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    const Json json = common::parse_bounded(text);
    if (!json.is_discarded()) state = state_from_json(json);
  }
  if (!state) {
    if (!locked) return common::fail(path.string() + " does not read");
    // Not written by us (atomic replacement never leaves a partial file, and nothing is stored
    // that its reader refuses): keep it for the operator and go on from the last good state.
    const fs::path aside = path.string() + ".unreadable";
    ::renameat(dir_fd_.get(), "session.json", dir_fd_.get(), "session.json.unreadable");
    set_aside_ = aside.filename().string();
    last_good_ = cached_;
    cached_.reset();
    return StateRef();
  }
  cached_ = std::make_shared<const State>(std::move(*state));
  cached_version_ = *version;
  return cached_;
}

State Store::recovered(const std::string& aside) {
  std::optional<State> previous;
  std::string text;
  common::UniqueFd fd(::openat(dir_fd_.get(), "session.json.previous",
                               O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (fd && ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && read_all(fd.get(), text)) {
    const Json json = common::parse_bounded(text);
    if (!json.is_discarded()) previous = state_from_json(json);
  }
  // What this tool read or wrote last may be newer than the copy.
  if (last_good_ && (!previous || last_good_->change > previous->change)) previous = *last_good_;
  last_good_.reset();
  const std::string reason = "The shared session state did not read and is kept as " + aside +
                             (previous ? "; the session goes on from its last good copy"
                                       : "; no good copy of it was kept, so the session "
                                         "begins afresh");
  std::cerr << "gui-session: " << dir_.string() << ": " << reason << "\n";
  State next = previous ? std::move(*previous) : fresh_();
  next.state_error = reason;
  return next;
}

common::Result<StateRef> Store::save(State state) {
  const fs::path& path = state_path();
  // The reader's own rule: what it would refuse is a fault of the tool, never stored.
  if (!consistent(state)) {
    std::cerr << "gui-session: refused to store a session state that its reader would refuse\n";
    return common::fail(
        "gui-session made a session state it cannot read back (a fault of the tool); it was not "
        "stored");
  }
  const bool had_good = cached_ != nullptr;
  cached_.reset();
  auto generation = new_generation();
  if (!generation) return common::fail(generation.error());
  auto file = common::FileReplacement::create_at(dir_fd_.get(), "session.json", 0600, path);
  if (!file) return common::fail(file.error());
  if (auto written = file->write(stored_text(state, *generation)); !written)
    return common::fail(written.error());
  // The written file's size and time, as a reader will find them (a rename keeps both).
  struct stat info {};
  const bool known = ::fstat(file->fd(), &info) == 0;
  // The version being replaced read, so it stays as the last good copy, should the next one
  // not read (a hand edit, a disk fault).
  if (had_good) {
    ::unlinkat(dir_fd_.get(), ".session.json.previous.link", 0);
    if (::linkat(dir_fd_.get(), "session.json", dir_fd_.get(), ".session.json.previous.link", 0) ==
        0) {
      ::renameat(dir_fd_.get(), ".session.json.previous.link", dir_fd_.get(),
                 "session.json.previous");
    }
  }
  if (auto done = file->commit(); !done) return common::fail(done.error());
  auto saved = std::make_shared<const State>(std::move(state));
  if (known) {
    cached_ = saved;
    cached_version_ =
        Version{.generation = *generation, .size = info.st_size, .modified = info.st_mtim};
  }
  return StateRef(std::move(saved));
}

common::Result<std::optional<State>> Store::peek(const fs::path& dir) {
  const fs::path path = dir / "session.json";
  auto json =
      read_side_file(path, [](const Json& json) { return state_from_json(json).has_value(); });
  if (!json) return common::fail(json.error());
  if (json->is_null()) return std::optional<State>();
  return state_from_json(*json);
}

common::Result<StateRef> Store::current() {
  auto stored = load(/*locked=*/false);
  if (stored && *stored) return stored;
  if (cached_) return cached_;
  if (!stored) return stored;
  return common::fail("No session state is stored yet");
}

common::Result<StateRef> Store::read() {
  // A version that reads needs no lock, as versions are replaced whole; the version read last
  // needs not even a parse.
  if (auto stored = load(/*locked=*/false);
      stored && *stored && !cached_version_.generation.empty()) {
    return stored;
  }
  // The first state of a directory is made and stored once, so that every reader sees the
  // same one (and the same context); a state that does not read is set aside once; a state
  // without a generation (from an older tool, or written by hand) is stored again once, so
  // that polls can confirm it cheaply.
  auto held = lock(LOCK_EX);
  if (!held) {
    if (auto stood = current()) return stood;
    return common::fail(held.error());
  }
  set_aside_.clear();
  auto stored = load(/*locked=*/true);
  if (!stored) return stored;
  if (!*stored) return save(set_aside_.empty() ? fresh_() : recovered(set_aside_));
  if (cached_version_.generation.empty()) return save(**stored);
  return stored;
}

common::Result<StateRef> Store::update(
    const std::function<common::Result<State>(const State&)>& change) {
  auto held = lock(LOCK_EX);
  if (!held) return common::fail(held.error());
  set_aside_.clear();
  auto stored = load(/*locked=*/true);
  if (!stored) return stored;
  if (!*stored) {
    // The first state (or what follows one set aside, with why) is kept whatever the change.
    State first = set_aside_.empty() ? fresh_() : recovered(set_aside_);
    auto next = change(first);
    auto saved = save(next ? std::move(*next) : std::move(first));
    if (!saved || next) return saved;
    return common::fail(std::move(next.error()));
  }
  auto next = change(**stored);
  if (!next) return common::fail(std::move(next.error()));
  if (*next == **stored) return stored;
  return save(std::move(*next));
}

common::Status Store::locked(const std::function<common::Status()>& work) {
  auto held = lock(LOCK_EX);
  if (!held) return common::fail(held.error());
  return work();
}

std::optional<FileLock> Store::try_lock_apply() {
  FileLock lock(apply_lock_.get(), LOCK_EX | LOCK_NB);
  if (!lock.ok()) return std::nullopt;
  return lock;
}

}  // namespace host
