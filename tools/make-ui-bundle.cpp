// make-ui-bundle: the host side of UI releases.
//
//   make-ui-bundle pack DIR [-o FILE]   packs a built page directory into a bundle
//   make-ui-bundle verify FILE          checks a bundle exactly as the console does
//
// pack refuses any file that the console would refuse to hold, so that a bundle is never
// published only to be turned away by every console.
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

// Writes next to the target and renames, so that a directory served to consoles never holds
// half a bundle.
bool write_file(const fs::path& path, std::string_view bytes) {
  fs::path partial = path;
  partial += ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) return false;
  }
  std::error_code error;
  fs::rename(partial, path, error);
  return !error;
}

int pack(const fs::path& dir, const std::optional<fs::path>& output) {
  std::error_code error;
  if (!fs::is_directory(dir, error)) {
    std::cerr << "make-ui-bundle: " << dir.string() << " is not a directory\n";
    return 1;
  }
  uisync::FileMap files;
  std::vector<std::string> refused;
  for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end;
       it.increment(error)) {
    if (it->is_directory()) continue;
    const std::string path = it->path().lexically_relative(dir).generic_string();
    if (!it->is_regular_file()) {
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
    std::cerr << "make-ui-bundle: " << dir.string() << ": " << error.message() << "\n";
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

  const Json bundle = uisync::make_bundle(files);
  const std::string version = bundle["version"];
  const std::string text = common::compact_json(bundle) + "\n";
  if (output) {
    if (!write_file(*output, text)) {
      std::cerr << "make-ui-bundle: cannot write " << output->string() << ": "
                << std::strerror(errno) << "\n";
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
  Json bundle = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
  text.reset();
  if (bundle.is_discarded()) {
    std::cerr << "make-ui-bundle: " << file.string() << " is not JSON\n";
    return 1;
  }
  auto release = uisync::verify_bundle(std::move(bundle));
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
  if (args.size() == 2 && args[0] == "verify") return verify(args[1]);
  if (args.size() == 2 && args[0] == "pack") return pack(args[1], std::nullopt);
  if (args.size() == 4 && args[0] == "pack" && args[2] == "-o") {
    return pack(args[1], fs::path(args[3]));
  }
  return usage();
}
