// The updater: reads the release feed over HTTPS, decides whether its release is newer than
// the console, downloads the release file and checks its minisign signature against the
// release key built into the console.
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
inline constexpr std::chrono::milliseconds kRequestTimeout = std::chrono::seconds(30);
// Far above any real release, low enough that an endless stream ends.
inline constexpr std::uint64_t kMaxReleaseBytes = 512ULL << 20;
inline constexpr std::uint64_t kMaxFeedBytes = 1ULL << 20;

struct UpdaterSettings {
  std::string public_key;  // base64 of a minisign public-key file; empty: none built in
  std::string current_version;
  std::chrono::milliseconds timeout = kRequestTimeout;  // per request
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
  common::Result<std::optional<Release>> check() const;

  // The release file's bytes. A response whose status is not a success fails with
  // "Download request failed with status: N".
  common::Result<std::string> download(const Release& release, const OnChunk& on_chunk) const;

  // The bytes against the release's signature and the built-in key.
  common::Status verify(const Release& release, std::string_view bytes) const;

 private:
  Updater(UpdaterSettings settings, std::string endpoint, PublicKey key)
      : settings_(std::move(settings)), endpoint_(std::move(endpoint)), key_(key) {}

  UpdaterSettings settings_;
  std::string endpoint_;
  PublicKey key_;
};

}  // namespace update
