// make-ui-bundle: the host side of UI releases.
//
//   make-ui-bundle pack DIR [-o FILE]   packs a built page directory into a bundle
//   make-ui-bundle verify FILE          checks a bundle exactly as the console does
//
// pack refuses any file that the console would refuse to hold, so that a bundle is never
// published only to be turned away by every console. Symbolic links are followed: a linked
// file is packed under the link's path, a linked directory is walked like any other. File
// system errors (permission denied, a file that vanished, a link loop) end the run with the
// path, the reason and status 1.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/atomic_file.hpp"
#include "common/json.hpp"
#include "uisync/bundle.hpp"

namespace {

namespace fs = std::filesystem;
using common::Json;

constexpr std::string_view kUsage =
    "usage: make-ui-bundle pack DIR [-o FILE]\n"
    "       make-ui-bundle verify FILE\n";

int usage() {
  std::cerr << kUsage;
  return 2;
}

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// The bundle replaces its file whole, so a directory served to consoles never holds half a
// bundle; on failure nothing is left behind. Its mode is what any new file of this user gets.
common::Status write_file(const fs::path& path, std::string_view bytes) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return common::write_file_atomically(path, bytes, 0666 & ~mask);
}

int pack(const fs::path& dir, const std::optional<fs::path>& output) {
  std::error_code error;
  if (!fs::is_directory(dir, error)) {
    std::cerr << "make-ui-bundle: " << dir.string() << " is not a directory\n";
    return 1;
  }
  uisync::FileMap files;
  std::vector<std::string> refused;
  const auto options = fs::directory_options::follow_directory_symlink;
  fs::path last = dir;  // where an error of the walk happened
  for (fs::recursive_directory_iterator it(dir, options, error), end; !error && it != end;
       it.increment(error)) {
    last = it->path();
    const std::string path = last.lexically_relative(dir).generic_string();
    const fs::file_status status = it->status(error);
    if (status.type() == fs::file_type::not_found) {
      error.clear();
      refused.push_back(path + ": a symbolic link to nothing");
      continue;
    }
    if (error) break;
    if (fs::is_directory(status)) continue;
    if (!fs::is_regular_file(status)) {
      refused.push_back(path + ": not a regular file");
    } else if (auto fault = uisync::asset_path_fault(path)) {
      refused.push_back(path + ": " + std::string(*fault));
    } else if (auto bytes = read_file(it->path())) {
      files.emplace(path, std::move(*bytes));
    } else {
      refused.push_back(path + ": " + std::strerror(errno));
    }
  }
  if (error) {
    std::cerr << "make-ui-bundle: " << last.string() << ": " << error.message() << "\n";
    return 1;
  }
  if (!refused.empty()) {
    std::cerr << "make-ui-bundle: the console would refuse these files:\n";
    for (const auto& line : refused) std::cerr << "  " << line << "\n";
    return 1;
  }
  if (!files.contains(uisync::kPageShellPath)) {
    std::cerr << "make-ui-bundle: " << dir.string()
              << " has no index.html at its top; the console refuses a bundle without it\n";
    return 1;
  }

  std::size_t bytes = 0;
  for (const auto& [path, data] : files) bytes += data.size();
  if (files.size() > uisync::kMaxBundleFiles || bytes > uisync::kMaxBundleBytes) {
    std::cerr << "make-ui-bundle: " << files.size() << " files of " << bytes
              << " bytes; the console refuses a bundle of more than " << uisync::kMaxBundleFiles
              << " files or " << uisync::kMaxBundleBytes << " bytes\n";
    return 1;
  }

  const Json bundle = uisync::make_bundle(files);
  const std::string version = bundle["version"];
  const std::string text = common::compact_json(bundle) + "\n";
  if (output) {
    if (auto written = write_file(*output, text); !written) {
      std::cerr << "make-ui-bundle: " << written.error() << "\n";
      return 1;
    }
  } else {
    std::cout << text << std::flush;
    if (!std::cout) return 1;
  }
  std::cerr << "packed " << files.size() << " files, version " << version << "\n";
  return 0;
}

int verify(const fs::path& file) {
  auto text = read_file(file);
  if (!text) {
    std::cerr << "make-ui-bundle: cannot read " << file.string() << "\n";
    return 1;
  }
  auto bundle = common::parse_bounded_or_why(*text);
  text.reset();
  if (!bundle) {
    std::cerr << "make-ui-bundle: " << file.string() << " is not JSON"
              << (bundle.error().too_deep ? " (" + bundle.error().text + ")" : "") << "\n";
    return 1;
  }
  auto release = uisync::verify_bundle(std::move(*bundle));
  if (!release) {
    std::cerr << release.error() << "\n";
    return 1;
  }
  std::cout << "version " << release->version << "\n";
  for (const auto& [path, bytes] : release->files) {
    std::cout << path << " " << bytes.size() << "\n";
  }
  return std::cout.flush() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  try {
    if (args.size() == 2 && args[0] == "verify") return verify(args[1]);
    if (args.size() == 2 && args[0] == "pack") return pack(args[1], std::nullopt);
    if (args.size() == 4 && args[0] == "pack" && args[2] == "-o") {
      return pack(args[1], fs::path(args[3]));
    }
  } catch (const std::exception& failure) {
    // Out of memory, or a file system call without an error code that failed after all.
    std::cerr << "make-ui-bundle: " << failure.what() << "\n";
    return 1;
  }
  return usage();
}
