/*
 * Joins the HTTPS requests to the release and signature checks. Creation parses the key and the
 * console's version once, and the const methods then reuse them, so no call changes the updater.
 * The caller passes the release from the check to the download and then to verification; the
 * download itself checks no signature, so its bytes must not be used before verification succeeds.
 */
#include "update/updater.hpp"

namespace update {

common::Result<Updater> Updater::create(UpdaterSettings settings, std::string endpoint) {
  // Tested before parsing so that a build without a key gets its own message, not the
  // malformed-key one.
  if (settings.public_key.empty()) return common::fail(std::string(kNoReleaseKey));
  auto key = PublicKey::from_base64_file(settings.public_key);
  if (!key) return common::fail(std::move(key.error()));
  auto current = Version::parse(settings.current_version);
  if (!current) {
    return common::fail("The console's own version is not a semantic version: " +
                        settings.current_version);
  }
  return Updater(std::move(settings), std::move(endpoint), std::move(*current), *key);
}

common::Result<std::optional<NativeRelease>> Updater::check() const {
  auto response = https_get({.url = endpoint_,
                             .accept = nullptr,
                             .timeout = settings_.feed_timeout,
                             .stall = {},
                             .max_bytes = kMaxFeedBytes,
                             .on_chunk = nullptr,
                             .what = "Release feed request",
                             .ca_file = settings_.ca_file});
  if (!response) return common::fail(std::move(response.error()));
  // A completed exchange can still carry an error status, whose body must not be parsed as a feed.
  if (!is_success_status(response->status)) {
    return common::fail("Release feed request failed with status: " +
                        std::to_string(response->status));
  }
  return choose_release(response->body, current_, key_);
}

common::Result<std::string> Updater::download(const NativeRelease& release,
                                              const OnChunk& on_chunk) const {
  // Unlike the feed request, this sets no overall timeout, only a stall limit, so a slow but
  // steady transfer can finish.
  auto response = https_get({.url = release.url,
                             .accept = "Accept: application/octet-stream",
                             .timeout = {},
                             .stall = settings_.stall_timeout,
                             .max_bytes = settings_.max_release_bytes,
                             .on_chunk = &on_chunk,
                             .what = "Release download",
                             .ca_file = settings_.ca_file});
  if (!response) return common::fail(std::move(response.error()));
  if (!is_success_status(response->status)) {
    return common::fail("Download request failed with status: " + std::to_string(response->status));
  }
  // The body is a member of the result, so without the move the whole release would be copied.
  return std::move(response->body);
}

common::Status Updater::verify(const NativeRelease& release, std::string_view bytes) const {
  // Checks the signed version again from the release passed in, so the outcome does not rest on an
  // earlier check.
  auto signature = versioned_signature(release, key_);
  if (!signature) return common::fail(std::move(signature.error()));
  // Qualified because the member function's name hides the namespace's function here.
  return update::verify(key_, *signature, bytes);
}

}  // namespace update
