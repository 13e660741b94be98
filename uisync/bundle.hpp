// UI bundles: the JSON record in which the host pushes a new page, and its verification into
// a release. Verification is pure: it holds no lock and writes nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"
#include "uisync/ui_release_store.hpp"

namespace uisync {

inline constexpr std::uint32_t kBundleProtocol = 1;
inline constexpr std::string_view kPageShellPath = "index.html";

inline constexpr std::string_view kInvalidBundle = "Invalid UI bundle";
inline constexpr std::string_view kUnsupportedBundle = "Unsupported UI bundle";
inline constexpr std::string_view kInvalidAssetPath = "Invalid UI asset path";
inline constexpr std::string_view kInvalidAssetEncoding = "Invalid UI asset encoding";
inline constexpr std::string_view kAssetHashMismatch = "UI asset hash mismatch";
inline constexpr std::string_view kReleaseHashMismatch = "UI release hash mismatch";
inline constexpr std::string_view kBundleTooLarge = "UI bundle exceeds limit";

// The most a bundle may carry: files, and bytes of file data once decoded. Its base64 text then
// fits the longest "ui" reply a link reads (control::kMaxUiReplyBytes, 64 MiB).
inline constexpr std::size_t kMaxBundleFiles = 4'096;
inline constexpr std::size_t kMaxBundleBytes = 48 << 20;

// Why the console refuses to hold a file at this relative path, or nothing when it accepts
// it. The reasons are for people packing a bundle; the console itself only reports
// "Invalid UI asset path".
std::optional<std::string_view> asset_path_fault(std::string_view path);

// Appends the file's manifest line: path, NUL, digest in lowercase hex, LF.
void append_manifest_line(std::string& manifest, std::string_view path,
                          std::string_view digest_hex);

// The bundle that carries these files, as a host sends it: protocol 1, each file in base64 with
// its digest, and the version computed from the manifest. The paths are taken as they are;
// asset_path_fault tells which ones the console would refuse. For packing tools and tests: a
// failing digest throws std::runtime_error.
common::Json make_bundle(const FileMap& files);

// Checks a received bundle completely and turns it into a release, or gives the one error
// text of the first failing check (or of a failing digest). A bundle of more than
// kMaxBundleFiles files or kMaxBundleBytes bytes of data is refused before any file is decoded. The
// value is consumed: the files' base64 texts are released as they are decoded, so the received
// value and the decoded bytes are not both held in full at the end.
common::Result<UiRelease> verify_bundle(common::Json bundle);

}  // namespace uisync
