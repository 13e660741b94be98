#include "common/atomic_file.hpp"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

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
  unsigned char bytes[8];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return false;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name = temporary_prefix(target);
  for (unsigned char b : bytes) {
    name.push_back(kHex[b >> 4]);
    name.push_back(kHex[b & 15]);
  }
  out = directory_of(target) / (name + std::string(kTemporarySuffix));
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
  if (!target.has_filename()) return fail("Cannot write " + target.string() + ": not a file name");
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    fs::path temporary = named;
    if (temporary.empty() && !temporary_name(target, temporary)) {
      return fail("Cannot write " + target.string() + ": no random name for its temporary file");
    }
    UniqueFd fd(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd) {
      if (errno == EEXIST && named.empty()) continue;
      return fail(system_error("Cannot write", temporary, errno));
    }
    FileReplacement replacement(target, std::move(temporary), std::move(fd));
    if (::fchmod(replacement.fd(), mode) != 0) {
      return fail(system_error("Cannot set the mode of", replacement.temporary(), errno));
    }
    return replacement;
  }
  return fail("Cannot write " + target.string() + ": no free temporary name beside it");
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, fs::path())),
      fd_(std::move(other.fd_)),
      replaced_(other.replaced_) {}

FileReplacement::~FileReplacement() { discard(); }

void FileReplacement::discard() {
  fd_.reset();
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

Status FileReplacement::write(std::string_view bytes) {
  if (!fd_) return fail("Cannot write " + target_.string() + ": already finished");
  if (auto written = write_all(fd_.get(), bytes); !written) {
    discard();
    // A file that takes no more bytes is full.
    return fail(
        system_error("Cannot write", target_, written.error() != 0 ? written.error() : ENOSPC));
  }
  return {};
}

Status FileReplacement::sync() {
  if (!fd_) return fail("Cannot write " + target_.string() + ": already finished");
  if (::fsync(fd_.get()) != 0) {
    const int error = errno;
    discard();
    return fail(system_error("Cannot sync", target_, error));
  }
  return {};
}

Status FileReplacement::commit() {
  if (auto synced = sync(); !synced) return synced;
  fd_.reset();  // synced: what close() could still report has been reported by fsync()
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    discard();
    return fail(system_error("Cannot replace", target_, error));
  }
  temporary_.clear();
  replaced_ = true;
  return sync_directory(directory_of(target_));
}

Status write_file_atomically(const fs::path& target, std::string_view bytes, mode_t mode) {
  auto replacement = FileReplacement::create(target, mode);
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

std::size_t remove_left_temporaries(const fs::path& target) {
  const std::string prefix = temporary_prefix(target);
  std::size_t removed = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(directory_of(target), error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() != prefix.size() + kNameDigits + kTemporarySuffix.size() ||
        !name.starts_with(prefix) || !name.ends_with(kTemporarySuffix))
      continue;
    const std::string_view digits = std::string_view(name).substr(prefix.size(), kNameDigits);
    if (digits.find_first_not_of("0123456789abcdef") != std::string_view::npos) continue;
    if (::unlink(entry.path().c_str()) == 0) ++removed;
  }
  return removed;
}

Status sync_directory(const fs::path& dir) {
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd || ::fsync(fd.get()) != 0) return fail(system_error("Cannot sync", dir, errno));
  return {};
}

}  // namespace common
