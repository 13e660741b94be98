#include "uisync/bundle.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "common/content_type.hpp"
#include "common/digest.hpp"

namespace uisync {

namespace {

using common::Json;

// A record's member by name (object form) or by position (array form, exactly `arity`
// values). Unknown members of the object form are ignored.
Json* field(Json& record, std::string_view name, std::size_t index, std::size_t arity) {
  if (record.is_object()) {
    auto& members = record.get_ref<Json::object_t&>();
    const auto found = members.find(name);
    return found == members.end() ? nullptr : &found->second;
  }
  if (record.is_array()) {
    auto& values = record.get_ref<Json::array_t&>();
    // The exact length check is what makes indexing valid: a bundle array must have 3 values and a
    // file array 2. A longer array is refused too, unlike an object with extra members.
    return values.size() == arity ? &values[index] : nullptr;
  }
  return nullptr;
}

// Null stands for a missing member and for one of the wrong type alike. The pointer is mutable so
// that verify_bundle can empty or move out the text in place.
std::string* string_field(Json& record, std::string_view name, std::size_t index,
                          std::size_t arity) {
  Json* value = field(record, name, index, arity);
  return value != nullptr && value->is_string() ? &value->get_ref<std::string&>() : nullptr;
}

// "protocol" is an integer from 0 to 2^32-1; fractions, negatives and strings are ill-typed.
std::optional<std::uint32_t> protocol_number(const Json& value) {
  constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
  // The JSON library keeps parsed non-negative integers as unsigned, while a value built in code
  // from a signed int lands in the second branch. 4294967296 is one above kMax and falls through
  // to nullopt.
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n <= kMax) return static_cast<std::uint32_t>(n);
  } else if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    if (n >= 0 && static_cast<std::uint64_t>(n) <= kMax) return static_cast<std::uint32_t>(n);
  }
  return std::nullopt;
}

// Points into the bundle's own map, so a record is valid only while that value lives and its
// members are neither added nor removed. Only data is mutable, because its text is dropped after
// decoding.
struct FileRecord {
  const std::string* path;
  std::string* data;
  const std::string* sha256;
};

// The bytes a base64 text decodes to, when it is valid: three per four characters, less its
// padding.
std::size_t decoded_size(const std::string& text) {
  std::size_t padding = 0;
  if (text.ends_with("==")) {
    padding = 2;
  } else if (text.ends_with('=')) {
    padding = 1;
  }
  return text.size() / 4 * 3 - std::min(padding, text.size() / 4 * 3);
}

bool path_character_allowed(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '/' || c == '_';
}

}  // namespace

// The reasons are string literals, so the returned view outlives the path. verify_bundle uses only
// whether there is a reason.
std::optional<std::string_view> asset_path_fault(std::string_view path) {
  if (path.empty()) return "the path is empty";
  if (path.front() == '/') return "the path starts with \"/\"";
  for (const char c : path) {
    if (!path_character_allowed(c)) {
      return "the path has a character other than ASCII letters, digits, \"-\", \".\", \"/\" "
             "and \"_\"";
    }
  }
  // Walks the parts between slashes. For "css/" the first part is "css", then start is 4, the
  // length of the path; substr there yields an empty part rather than throwing, and the trailing
  // slash is caught.
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    const std::string_view part = path.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part.empty()) return "the path has an empty part (\"//\" or a trailing \"/\")";
    if (part == "..") return "the path has a \"..\" part";
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (!common::content_type_for(path)) {
    return "the path's extension has no content type (html, js, css, png, svg, woff2)";
  }
  return std::nullopt;
}

// An accepted path can contain neither NUL nor LF, so the separators keep two different file lists
// from producing the same manifest. Any change to this layout changes the version of every bundle.
void append_manifest_line(std::string& manifest, std::string_view path,
                          std::string_view digest_hex) {
  manifest.append(path);
  manifest.push_back('\0');
  manifest.append(digest_hex);
  manifest.push_back('\n');
}

Json make_bundle(const FileMap& files) {
  const auto hex_digest = [](std::string_view bytes) {
    auto digest = common::sha256(bytes);
    if (!digest) throw std::runtime_error(digest.error());
    return common::to_hex(*digest);
  };
  Json::object_t records;
  std::string manifest;
  for (const auto& [path, bytes] : files) {
    std::string digest = hex_digest(bytes);
    // The digest goes into the manifest before it is moved into the record below.
    append_manifest_line(manifest, path, digest);
    records.emplace(path,
                    Json{{"data", common::base64_encode(bytes)}, {"sha256", std::move(digest)}});
  }
  return Json{{"protocol", kBundleProtocol},
              {"version", hex_digest(manifest)},
              {"files", std::move(records)}};
}

common::Result<UiRelease> verify_bundle(Json bundle) {
  // 1. Decode the whole record before anything of it is judged.
  const Json* protocol_value = field(bundle, "protocol", 0, 3);
  std::string* version = string_field(bundle, "version", 1, 3);
  Json* files_value = field(bundle, "files", 2, 3);
  if (protocol_value == nullptr || version == nullptr || files_value == nullptr ||
      !files_value->is_object()) {
    return common::fail(kInvalidBundle);
  }
  const auto protocol = protocol_number(*protocol_value);
  if (!protocol) return common::fail(kInvalidBundle);

  // The object keeps its members in byte order of their names, which is the order in which
  // files are checked and listed in the manifest.
  auto& files = files_value->get_ref<Json::object_t&>();
  std::vector<FileRecord> records;
  records.reserve(files.size());
  std::size_t manifest_size = 0;
  std::size_t data_bytes = 0;
  for (auto& [path, record] : files) {
    std::string* data = string_field(record, "data", 0, 2);
    const std::string* sha256 = string_field(record, "sha256", 1, 2);
    if (data == nullptr || sha256 == nullptr) return common::fail(kInvalidBundle);
    records.push_back({&path, data, sha256});
    manifest_size += path.size() + 66;
    data_bytes += decoded_size(*data);
  }

  // 2. Format and page shell.
  if (*protocol != kBundleProtocol || !files.contains(kPageShellPath)) {
    return common::fail(kUnsupportedBundle);
  }
  if (records.size() > kMaxBundleFiles || data_bytes > kMaxBundleBytes) {
    return common::fail(kBundleTooLarge);
  }

  // 3. Each file: path, encoding, digest; the first failure in path order decides.
  UiRelease release;
  std::string manifest;
  manifest.reserve(manifest_size);
  for (const FileRecord& file : records) {
    if (asset_path_fault(*file.path)) return common::fail(kInvalidAssetPath);
    std::string bytes;
    const bool decoded = common::base64_decode_strict(*file.data, bytes);
    std::string().swap(*file.data);  // the text is no longer needed; give its memory back
    if (!decoded) return common::fail(kInvalidAssetEncoding);
    const auto sha256 = common::sha256(bytes);
    if (!sha256) return common::fail(sha256.error());
    const std::string digest = common::to_hex(*sha256);
    if (digest != *file.sha256) return common::fail(kAssetHashMismatch);
    append_manifest_line(manifest, *file.path, digest);
    release.files.emplace_hint(release.files.end(), *file.path, std::move(bytes));
  }

  // 4. The release version is the digest of the manifest.
  const auto manifest_sha256 = common::sha256(manifest);
  if (!manifest_sha256) return common::fail(manifest_sha256.error());
  if (common::to_hex(*manifest_sha256) != *version) return common::fail(kReleaseHashMismatch);
  release.version = std::move(*version);
  return release;
}

}  // namespace uisync
