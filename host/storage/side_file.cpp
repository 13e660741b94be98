/*
 * Loads a JSON file in steps that can each refuse it: reading the bytes, parsing them, and the
 * caller's shape check. A missing file yields null rather than an error. The writers' variant
 * turns an error into a rename and null, so its caller gets a value either way.
 */
#include "host/storage/side_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "common/unique_fd.hpp"

namespace host {

namespace fs = std::filesystem;

bool read_whole_file(const fs::path& path, std::string& text) {
  // Non-blocking, so that a FIFO in the file's place cannot hold the tool.
  common::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return false;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return false;
  if (!S_ISREG(info.st_mode)) {
    // read_side_file words its message by this value, so the two must change together.
    errno = EINVAL;
    return false;
  }
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    // Appends without clearing: the caller passes an empty string, and after a failed read the
    // part already read stays in it.
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

common::Result<Json> read_side_file(const fs::path& path,
                                    const std::function<bool(const Json&)>& fits) {
  std::string text;
  if (!read_whole_file(path, text)) {
    // Returns before `fits` is asked, so callers must expect null whatever shape they demand.
    if (errno == ENOENT) return Json(nullptr);
    return common::fail(
        "Cannot read " + path.string() + ": " +
        (errno == EINVAL ? std::string("it is not a regular file") : std::strerror(errno)));
  }
  Json json = common::parse_bounded(text);
  if (json.is_discarded()) return common::fail(path.string() + " is not valid JSON");
  if (!fits(json))
    return common::fail(path.string() + " does not hold what gui-session keeps there");
  return json;
}

Json read_side_file_or_set_aside(const fs::path& path,
                                 const std::function<bool(const Json&)>& fits) {
  auto read = read_side_file(path, fits);
  if (read) return std::move(*read);
  const fs::path aside = path.string() + ".unreadable";
  std::error_code error;
  // Replaces an earlier .unreadable file, so only the latest is kept; a failure lands in `error`
  // instead of throwing.
  fs::rename(path, aside, error);
  std::cerr << "gui-session: " << path.string() << " was unreadable, "
            << (error ? "and could not be moved aside: " + error.message()
                      : "moved to " + aside.string())
            << "\n";
  return nullptr;
}

}  // namespace host
