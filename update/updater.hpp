// The updater: reads the release feed over HTTPS, decides whether its release is newer than
// the console, checks that the release's signature vouches for that version, downloads the
// release file and checks its minisign signature against the release key built into the
// console.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "update/feed.hpp"
#include "update/minisign.hpp"

namespace update {

inline constexpr std::string_view kNoReleaseKey =
    "This console was built without a release public key, so it cannot install native updates";
// The feed request may take this long in all.
inline constexpr std::chrono::milliseconds kFeedTimeout = std::chrono::seconds(30);
// A release download takes as long as its bytes keep coming; it fails only when none came for
// this long (or when it exceeds the size limit).
inline constexpr std::chrono::seconds kStallTimeout = std::chrono::seconds(30);
// The trusted comment of a release's signature reads this and the release's version, so that
// the version is signed along with the file: "vantelo-console 0.2.0".
inline constexpr std::string_view kSignedVersionPrefix = "vantelo-console ";
// Far above any real release, low enough that an endless stream ends.
inline constexpr std::uint64_t kMaxReleaseBytes = 512ULL << 20;
inline constexpr std::uint64_t kMaxFeedBytes = 1ULL << 20;

struct UpdaterSettings {
  std::string public_key;  // base64 of a minisign public-key file; empty: none built in
  std::string current_version;
  std::chrono::milliseconds feed_timeout = kFeedTimeout;
  std::chrono::seconds stall_timeout = kStallTimeout;
  std::uint64_t max_release_bytes = kMaxReleaseBytes;
  // Empty: the system's certificate store. Only tests name a file of their own.
  std::filesystem::path ca_file;
};

class Updater {
 public:
  // Called for every received chunk with its length and the announced total length (the
  // response's Content-Length), when there is one.
  using OnChunk = std::function<void(std::size_t length, std::optional<std::uint64_t> total)>;

  // Fails when the release key is missing or malformed.
  static common::Result<Updater> create(UpdaterSettings settings, std::string endpoint);

  // Reads the feed: the release it offers when that is newer than the console, else nothing.
  // The release's signature must be made with the release key and name the feed's version in
  // its trusted comment; otherwise the check fails before anything is downloaded.
  common::Result<std::optional<NativeRelease>> check() const;

  // The release file's bytes. A response whose status is not a success fails with
  // "Download request failed with status: N".
  common::Result<std::string> download(const NativeRelease& release, const OnChunk& on_chunk) const;

  // The bytes against the release's signature and the built-in key, the signed version
  // against the release's.
  common::Status verify(const NativeRelease& release, std::string_view bytes) const;

 private:
  // The release's signature, when it is made with the key and vouches for the release's
  // version.
  common::Result<Signature> versioned_signature(const NativeRelease& release) const;

  Updater(UpdaterSettings settings, std::string endpoint, PublicKey key)
      : settings_(std::move(settings)), endpoint_(std::move(endpoint)), key_(key) {}

  UpdaterSettings settings_;
  std::string endpoint_;
  PublicKey key_;
};

}  // namespace update
