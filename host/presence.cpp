/*
 * Names a file by the digest of a console's instance and lets its modification time stand for the
 * last request. serving() opens that mark and holds its descriptor, which heard() touches without
 * looking up the path again. last_heard() and keep_only() work from the state directory alone,
 * with no Presence object.
 */
#include "host/presence.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include "common/digest.hpp"

namespace host {

namespace fs = std::filesystem;

namespace {

constexpr auto kMoveEvery = std::chrono::seconds(1);
constexpr const char* kMarks = "consoles.seen";
constexpr std::size_t kNameDigits = 32;

}  // namespace

Presence::Presence(fs::path state_dir) : dir_(std::move(state_dir)) {}

fs::path Presence::mark_path(const fs::path& state_dir, const std::string& instance) {
  // The instance comes from the console: as a name it is only ever a digest.
  const auto digest = common::sha256(instance);
  if (!digest) return {};
  return state_dir / kMarks / common::to_hex(*digest).substr(0, kNameDigits);
}

void Presence::serving(const std::string& instance) {
  // With no mark open, the same instance tries again, so a failed open is not final.
  if (instance == instance_ && mark_) return;
  instance_ = instance;
  mark_.reset();
  const fs::path path = mark_path(dir_, instance);
  if (path.empty()) return;
  ::mkdir(path.parent_path().c_str(), 0700);
  mark_ = common::UniqueFd(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  // Otherwise the previous console's last move could hold back the new mark's first.
  moved_ = {};
  heard();
}

void Presence::heard() {
  if (!mark_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - moved_ < kMoveEvery) return;
  moved_ = now;
  ::futimens(mark_.get(), nullptr);
}

std::optional<long long> Presence::last_heard(const fs::path& state_dir,
                                              const std::string& instance) {
  const fs::path path = mark_path(state_dir, instance);
  struct stat info {};
  // lstat does not follow a symbolic link, so one in the mark's place counts as never heard.
  if (path.empty() || ::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return std::nullopt;
  // 12 s and 345678901 ns give 12345.
  return static_cast<long long>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
}

void Presence::keep_only(const fs::path& state_dir, const std::set<std::string>& instances) {
  std::set<fs::path> kept;
  for (const std::string& instance : instances)
    kept.insert(mark_path(state_dir, instance).filename());
  std::error_code error;
  // A missing directory sets `error` and yields no entries.
  for (const auto& entry : fs::directory_iterator(state_dir / kMarks, error)) {
    if (!kept.contains(entry.path().filename())) fs::remove(entry.path(), error);
  }
}

}  // namespace host
