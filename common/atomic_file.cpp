#include "common/atomic_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "common/hex.hpp"

namespace common {

namespace fs = std::filesystem;

namespace {

// Keeps the temporary's name within NAME_MAX whatever the target's is.
constexpr std::size_t kNameBytesKept = 200;
constexpr int kNameAttempts = 16;

std::string system_error(const std::string& what, const fs::path& path, int error) {
  return what + " " + path.string() + ": " + std::strerror(error);
}

constexpr std::size_t kNameDigits = 16;
constexpr std::string_view kTemporarySuffix = ".tmp";

std::string temporary_prefix(const fs::path& target) {
  return "." + target.filename().string().substr(0, kNameBytesKept) + ".";
}

fs::path directory_of(const fs::path& target) {
  return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

// ".<name>.<16 hex digits>.tmp": hidden, and with dots, which directories read as a whole
// (sudoers.d, cron.d) skip.
bool temporary_name(const fs::path& target, fs::path& out) {
  const std::optional<std::string> digits = random_hex(kNameDigits / 2);
  if (!digits) return false;
  out = directory_of(target) / (temporary_prefix(target) + *digits + std::string(kTemporarySuffix));
  return true;
}
}  // namespace

std::expected<void, int> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno);
    if (n == 0) return std::unexpected(0);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<FileReplacement> FileReplacement::create(const fs::path& target, mode_t mode,
                                                const fs::path& named) {
  return make(AT_FDCWD, target, mode, named, target);
}

Result<FileReplacement> FileReplacement::create_at(int dir_fd, const std::string& name, mode_t mode,
                                                   const fs::path& shown) {
  if (name.find('/') != std::string::npos)
    return fail("Cannot write " + shown.string() + ": not a name in its directory");
  return make(dir_fd, name, mode, {}, shown);
}

Result<FileReplacement> FileReplacement::make(int dir_fd, const fs::path& target, mode_t mode,
                                              const fs::path& named, const fs::path& shown) {
  if (!target.has_filename()) return fail("Cannot write " + shown.string() + ": not a file name");
  // Messages name a temporary beside the file as it is shown.
  auto shown_as = [&](const fs::path& temporary) {
    return dir_fd == AT_FDCWD ? temporary : directory_of(shown) / temporary.filename();
  };
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    fs::path temporary = named;
    if (temporary.empty() && !temporary_name(target, temporary)) {
      return fail("Cannot write " + shown.string() + ": no random name for its temporary file");
    }
    UniqueFd fd(::openat(dir_fd, temporary.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd) {
      if (errno == EEXIST && named.empty()) continue;
      return fail(system_error("Cannot write", shown_as(temporary), errno));
    }
    FileReplacement replacement(dir_fd, target, temporary, std::move(fd), shown);
    if (::fchmod(replacement.fd(), mode) != 0) {
      return fail(system_error("Cannot set the mode of", shown_as(temporary), errno));
    }
    return replacement;
  }
  return fail("Cannot write " + shown.string() + ": no free temporary name beside it");
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : dir_fd_(other.dir_fd_),
      target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, fs::path())),
      fd_(std::move(other.fd_)),
      shown_(std::move(other.shown_)),
      replaced_(other.replaced_) {}

FileReplacement::~FileReplacement() { discard(); }

void FileReplacement::discard() {
  fd_.reset();
  if (!temporary_.empty()) ::unlinkat(dir_fd_, temporary_.c_str(), 0);
  temporary_.clear();
}

Status FileReplacement::write(std::string_view bytes) {
  if (!fd_) return fail("Cannot write " + shown_.string() + ": already finished");
  if (auto written = write_all(fd_.get(), bytes); !written) {
    discard();
    // A file that takes no more bytes is full.
    return fail(
        system_error("Cannot write", shown_, written.error() != 0 ? written.error() : ENOSPC));
  }
  return {};
}

Status FileReplacement::sync() {
  if (!fd_) return fail("Cannot write " + shown_.string() + ": already finished");
  if (::fsync(fd_.get()) != 0) {
    const int error = errno;
    discard();
    return fail(system_error("Cannot sync", shown_, error));
  }
  return {};
}

Status FileReplacement::commit() {
  if (auto synced = sync(); !synced) return synced;
  fd_.reset();  // synced: what close() could still report has been reported by fsync()
  if (::renameat(dir_fd_, temporary_.c_str(), dir_fd_, target_.c_str()) != 0) {
    const int error = errno;
    discard();
    return fail(system_error("Cannot replace", shown_, error));
  }
  temporary_.clear();
  replaced_ = true;
  if (dir_fd_ == AT_FDCWD) return sync_directory(directory_of(target_));
  if (::fsync(dir_fd_) != 0) return fail(system_error("Cannot sync", directory_of(shown_), errno));
  return {};
}

Status write_file_atomically(const fs::path& target, std::string_view bytes, mode_t mode) {
  auto replacement = FileReplacement::create(target, mode);
  if (!replacement) return fail(replacement.error());
  if (auto written = replacement->write(bytes); !written) return written;
  return replacement->commit();
}

Status write_file_atomically_at(int dir_fd, const std::string& name, std::string_view bytes,
                                mode_t mode, const fs::path& shown) {
  auto replacement = FileReplacement::create_at(dir_fd, name, mode, shown);
  if (!replacement) return fail(replacement.error());
  if (auto written = replacement->write(bytes); !written) return written;
  return replacement->commit();
}

Status copy_file_atomically(const fs::path& source, const fs::path& target) {
  UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (!in || ::fstat(in.get(), &info) != 0) return fail(system_error("Cannot read", source, errno));
  auto copy = FileReplacement::create(target, info.st_mode & 07777);
  if (!copy) return fail(copy.error());
  std::string buffer(1 << 20, '\0');
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(system_error("Cannot read", source, errno));
    if (n == 0) break;
    if (auto written = copy->write(std::string_view(buffer).substr(0, static_cast<std::size_t>(n)));
        !written) {
      return written;
    }
  }
  return copy->commit();
}

namespace {

// Removes, of the directory open as `dir_fd`, the entries that are FileReplacement's temporaries
// for `target`'s name.
std::size_t remove_temporaries_in(int dir_fd, const fs::path& target) {
  const std::string prefix = temporary_prefix(target);
  const int listed = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return 0;
  DIR* dir = ::fdopendir(listed);
  if (!dir) {
    ::close(listed);
    return 0;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() != prefix.size() + kNameDigits + kTemporarySuffix.size() ||
        !name.starts_with(prefix) || !name.ends_with(kTemporarySuffix))
      continue;
    if (is_lower_hex(name.substr(prefix.size(), kNameDigits))) names.emplace_back(name);
  }
  ::closedir(dir);
  std::size_t removed = 0;
  for (const std::string& name : names) {
    if (::unlinkat(dir_fd, name.c_str(), 0) == 0) ++removed;
  }
  return removed;
}

}  // namespace

std::size_t remove_left_temporaries(const fs::path& target) {
  const UniqueFd dir(::open(directory_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return dir ? remove_temporaries_in(dir.get(), target) : 0;
}

std::size_t remove_left_temporaries_at(int dir_fd, const std::string& name) {
  return remove_temporaries_in(dir_fd, name);
}

Status sync_directory(const fs::path& dir) {
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd || ::fsync(fd.get()) != 0) return fail(system_error("Cannot sync", dir, errno));
  return {};
}

}  // namespace common
