/*
 * Records when a console was last heard as the modification time of an empty file named after a
 * digest of its instance. The object holds one mark open at a time: serving opens only an existing
 * mark, reported also creates it, and heard then moves its time through the open descriptor.
 * last_heard and forget are static and find marks by the same digest, so they work for any
 * instance.
 */
#include "host/storage/presence.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include "common/digest.hpp"

namespace host {

namespace fs = std::filesystem;

namespace {

constexpr auto kMoveEvery = std::chrono::seconds(1);
constexpr const char* kMarks = "consoles.seen";
constexpr std::size_t kNameDigits = 32;

// The instance comes from the console: as a name it is only ever a digest.
std::string mark_name(const std::string& instance) {
  // An empty name means that the digest failed, and callers treat it as having no mark.
  const auto digest = common::sha256(instance);
  if (!digest) return {};
  return common::to_hex(*digest).substr(0, kNameDigits);
}

// The marks' directory, never through a link (whatever it points to is not the tool's).
common::UniqueFd open_marks(const fs::path& state_dir, bool create) {
  const fs::path marks = state_dir / kMarks;
  // The result is ignored because the directory usually exists already; if it could not be made,
  // the open below fails.
  if (create) ::mkdir(marks.c_str(), 0700);
  return common::UniqueFd(::open(marks.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

}  // namespace

Presence::Presence(fs::path state_dir) : dir_(std::move(state_dir)) {}

void Presence::open_mark(const std::string& instance, bool create) {
  // While no mark is open the lookup is repeated on each call, so a mark made in the meantime is
  // found.
  if (instance == instance_ && mark_) return;
  instance_ = instance;
  // The former mark is closed first, so that a failed open leaves none and heard() cannot move
  // another console's time.
  mark_.reset();
  const std::string name = mark_name(instance);
  const common::UniqueFd marks = open_marks(dir_, create);
  if (name.empty() || !marks) return;
  // O_NONBLOCK keeps the open from hanging if the name turns out to be a FIFO.
  mark_ = common::UniqueFd(
      ::openat(marks.get(), name.c_str(),
               O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0), 0600));
  // Clearing the last move lets heard() touch the new mark at once, whatever was counted for the
  // former one.
  moved_ = {};
  heard();
}

void Presence::serving(const std::string& instance) { open_mark(instance, /*create=*/false); }

void Presence::reported(const std::string& instance) {
  // A mark removed since (its report dropped, then kept again) is made anew.
  if (instance == instance_) mark_.reset();
  // With the old descriptor kept, open_mark would return early and later moves would go to a file
  // already unlinked.
  open_mark(instance, /*create=*/true);
}

void Presence::heard() {
  if (!mark_) return;
  // The steady clock keeps the one-second spacing right when the host's time is changed.
  const auto now = std::chrono::steady_clock::now();
  if (now - moved_ < kMoveEvery) return;
  moved_ = now;
  ::futimens(mark_.get(), nullptr);
}

std::optional<long long> Presence::last_heard(const fs::path& state_dir,
                                              const std::string& instance) {
  const std::string name = mark_name(instance);
  const common::UniqueFd marks = open_marks(state_dir, /*create=*/false);
  struct stat info {};
  if (name.empty() || !marks ||
      ::fstatat(marks.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(info.st_mode))
    return std::nullopt;
  // Seconds and nanoseconds become milliseconds: 5 s and 250,000,000 ns give 5,250.
  return static_cast<long long>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
}

// A mark that is already gone is passed over, as the result of the removal is not looked at.
void Presence::forget(const fs::path& state_dir, const std::vector<std::string>& instances) {
  const common::UniqueFd marks = open_marks(state_dir, /*create=*/false);
  if (!marks) return;
  for (const std::string& instance : instances) {
    if (const std::string name = mark_name(instance); !name.empty())
      ::unlinkat(marks.get(), name.c_str(), 0);
  }
}

}  // namespace host
