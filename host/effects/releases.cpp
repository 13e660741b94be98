/*
 * Finds the newest valid bundle in a directory and hands out its version or its contents. Both
 * public calls first run newest(), which scans the directory, verifies files not yet checked in
 * their present state and replaces the shared cache. The version lookups that follow rely on that
 * cache, so the scan must come first.
 */
#include "host/effects/releases.hpp"

#include <fstream>
#include <iostream>
#include <iterator>

#include "uisync/bundle.hpp"

namespace host {

namespace fs = std::filesystem;
using common::Json;

namespace {

Json read_json(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Json::value_t::discarded;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return common::parse_bounded(text);
}

// The inode is compared as well, so a file swapped in by a rename can be told apart even with
// equal size and time.
bool same(const struct stat& a, const struct stat& b) {
  return a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Equal times give false, so of two files of the same age the one met first stays the newest.
bool newer(const struct stat& a, const struct stat& b) {
  if (a.st_mtim.tv_sec != b.st_mtim.tv_sec) return a.st_mtim.tv_sec > b.st_mtim.tv_sec;
  return a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
}

}  // namespace

std::string Releases::newest() {
  if (dir_.empty()) return {};
  std::error_code error;
  fs::directory_iterator it(dir_, error);
  if (error) return {};
  std::map<std::string, Checked> seen;
  std::string newest;
  for (const fs::directory_entry& entry : it) {
    const fs::path& path = entry.path();
    if (path.extension() != ".json" || !entry.is_regular_file(error)) continue;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) continue;
    Checked checked{info, {}};
    if (const auto cached = checked_.find(path.string());
        cached != checked_.end() && same(cached->second.info, info)) {
      // A failed check is remembered too, as an empty version, so a bad file is reported once and
      // not again until it changes.
      checked.version = cached->second.version;
    } else {
      auto release = uisync::verify_bundle(read_json(path));
      if (release)
        checked.version = release->version;
      else
        std::cerr << "gui-session: not offering " << path.string() << ": " << release.error()
                  << "\n";
    }
    if (!checked.version.empty() && (newest.empty() || newer(info, seen[newest].info))) {
      newest = path.string();
    }
    seen[path.string()] = checked;
  }
  // Only files met in this scan are kept, so the entries of deleted files vanish.
  checked_ = std::move(seen);
  return newest;
}

std::string Releases::offered_version() {
  const std::string path = newest();
  return path.empty() ? std::string() : checked_[path].version;
}

common::Result<Json> Releases::offer(const std::string& known_version) {
  const std::string path = newest();
  if (path.empty() || checked_[path].version == known_version) return Json(nullptr);
  Json bundle = read_json(path);
  if (bundle.is_discarded()) return Json(nullptr);  // replaced meanwhile: offered next time
  return bundle;
}

}  // namespace host
