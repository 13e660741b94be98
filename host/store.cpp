#include "host/store.hpp"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <vector>

#include "common/atomic_file.hpp"
#include "host/clock.hpp"
#include "host/side_file.hpp"

namespace host {

namespace fs = std::filesystem;

namespace {

// The head of every stored version: the generation's member first, at a fixed place, and then
// the state's own members (order does not matter to JSON readers).
constexpr std::string_view kHeadPrefix = R"({"generation":")";
constexpr std::size_t kGenerationDigits = 32;
constexpr std::string_view kHeadSuffix = "\",";
constexpr std::size_t kHeadBytes = kHeadPrefix.size() + kGenerationDigits + kHeadSuffix.size();

// Reads errno, so call it before anything else can overwrite the failed call's value.
std::string system_error(const std::string& what, const fs::path& path) {
  return what + " " + path.string() + ": " + std::strerror(errno);
}

common::Result<std::string> new_generation() {
  auto generation = random_hex(kGenerationDigits / 2);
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

}  // namespace

std::optional<std::string> random_hex(std::size_t bytes) {
  std::vector<unsigned char> random(bytes);
  if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) return std::nullopt;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : random) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

std::string new_state_id() {
  // Should randomness fail, the clock still tells states apart well enough to name them.
  return random_hex(16).value_or("t" + std::to_string(now_ms()));
}

FileLock::FileLock(int fd, int operation) : fd_(fd) {
  while ((ok_ = ::flock(fd_, operation) == 0) == false && errno == EINTR) {
  }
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
    if (generation.find_first_not_of("0123456789abcdef") == std::string_view::npos) {
      version.generation = generation;
    }
  }
  return version;
}

common::Result<Store> Store::open(const fs::path& dir, std::function<State()> fresh) {
  std::error_code error;
  fs::create_directories(dir, error);
  if (error)
    return common::fail("Cannot create the state directory " + dir.string() + ": " +
                        error.message());
  ::chmod(dir.c_str(), 0700);
  const fs::path lock_path = dir / "lock";
  common::UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!lock) return common::fail(system_error("Cannot open the lock file", lock_path));
  // Close-on-exec: a hook started by the Apply must not keep the lock alive after us.
  const fs::path apply_path = dir / "apply.lock";
  common::UniqueFd apply_lock(::open(apply_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!apply_lock) return common::fail(system_error("Cannot open the lock file", apply_path));
  return Store(dir, std::move(lock), std::move(apply_lock), std::move(fresh));
}

common::Result<StateRef> Store::load() {
  const fs::path& path = state_path();
  // Non-blocking, so that a FIFO in the file's place cannot hold the tool.
  common::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    if (errno != ENOENT) return common::fail(system_error("Cannot read", path));
    cached_.reset();
    return StateRef();
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return common::fail(system_error("Cannot read", path));
  std::optional<State> state;
  std::optional<Version> version;
  if (S_ISREG(info.st_mode)) {
    version = version_of(fd.get());
    if (!version) return common::fail(system_error("Cannot read", path));
    if (cached_ && version->same(cached_version_)) return cached_;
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
  cached_version_ = *version;
  return cached_;
}

common::Result<StateRef> Store::save(State state) {
  const fs::path& path = state_path();
  cached_.reset();
  auto generation = new_generation();
  if (!generation) return common::fail(generation.error());
  auto file = common::FileReplacement::create(path, 0600);
  if (!file) return common::fail(file.error());
  if (auto written = file->write(stored_text(state, *generation)); !written)
    return common::fail(written.error());
  // The written file's size and time, as a reader will find them (a rename keeps both).
  struct stat info {};
  const bool known = ::fstat(file->fd(), &info) == 0;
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

common::Result<StateRef> Store::read() {
  // The version read last is still the stored one: no lock and no parse needed.
  if (cached_) {
    const common::UniqueFd fd(::open(state_path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd) {
      if (const auto version = version_of(fd.get()); version && version->same(cached_version_))
        return cached_;
    }
  }
  {
    FileLock lock(lock_.get(), LOCK_SH);
    if (!lock.ok()) return common::fail("Cannot lock the session state");
    auto stored = load();
    if (!stored || (*stored && !cached_version_.generation.empty())) return stored;
  }
  // The first state of a directory is made and stored once, so that every reader sees the
  // same one (and the same context); a state without a generation (from an older tool, or
  // written by hand) is stored again once, so that polls can confirm it cheaply.
  FileLock lock(lock_.get(), LOCK_EX);
  if (!lock.ok()) return common::fail("Cannot lock the session state");
  auto stored = load();
  if (!stored) return stored;
  if (!*stored) return save(fresh_());
  if (cached_version_.generation.empty()) return save(**stored);
  return stored;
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

std::optional<FileLock> Store::try_lock_apply() {
  FileLock lock(apply_lock_.get(), LOCK_EX | LOCK_NB);
  if (!lock.ok()) return std::nullopt;
  return lock;
}

}  // namespace host
