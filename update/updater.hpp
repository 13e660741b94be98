// The updater: reads the release feed over HTTPS (update/https_get.hpp), chooses its release
// when it is newer than the console (update/release_choice.hpp), downloads the release file
// and checks its minisign signature against the release key built into the console.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "update/feed.hpp"
#include "update/https_get.hpp"
#include "update/minisign.hpp"
#include "update/release_choice.hpp"

namespace update {

inline constexpr std::string_view kNoReleaseKey =
    "This console was built without a release public key, so it cannot install native updates";
// The feed request may take this long in all.
inline constexpr std::chrono::milliseconds kFeedTimeout = std::chrono::seconds(30);
// A release download takes as long as its bytes keep coming; it fails only when none came for
// this long (or when it exceeds the size limit).
inline constexpr std::chrono::seconds kStallTimeout = std::chrono::seconds(30);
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
  using OnChunk = update::OnChunk;

  // Fails when the release key is missing or malformed.
  static common::Result<Updater> create(UpdaterSettings settings, std::string endpoint);

  // Reads the feed and chooses its release (choose_release): the release it offers when that
  // is newer than the console, else nothing.
  common::Result<std::optional<NativeRelease>> check() const;

  // The release file's bytes. A response whose status is not a success fails with
  // "Download request failed with status: N".
  common::Result<std::string> download(const NativeRelease& release, const OnChunk& on_chunk) const;

  // The bytes against the release's signature and the built-in key, the signed version
  // against the release's.
  common::Status verify(const NativeRelease& release, std::string_view bytes) const;

 private:
  Updater(UpdaterSettings settings, std::string endpoint, Version current, PublicKey key)
      : settings_(std::move(settings)),
        endpoint_(std::move(endpoint)),
        current_(std::move(current)),
        key_(key) {}

  UpdaterSettings settings_;
  std::string endpoint_;
  Version current_;
  PublicKey key_;
};

}  // namespace update
