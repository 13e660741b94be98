#include "update/release_choice.hpp"

#include <string>

namespace update {

common::Result<std::optional<NativeRelease>> choose_release(std::string_view feed_document,
                                                            const Version& current,
                                                            const PublicKey& key) {
  auto release = parse_feed(feed_document);
  if (!release) return common::fail(std::move(release.error()));
  // Only a newer release is taken, never a downgrade or the same version again.
  if (*Version::parse(release->version) <= current) return std::nullopt;
  if (!is_https_url(release->url)) {
    return common::fail("The release feed's download address is not an HTTPS URL");
  }
  // The feed's version is not signed; the signature's trusted comment is. As the two must be
  // the same, an old signed build offered under a newer number is refused here.
  if (auto signature = versioned_signature(*release, key); !signature) {
    return common::fail(std::move(signature.error()));
  }
  return std::optional<NativeRelease>(std::move(*release));
}

common::Result<Signature> versioned_signature(const NativeRelease& release, const PublicKey& key) {
  auto signature = Signature::from_base64_file(release.signature);
  if (!signature) return common::fail(std::move(signature.error()));
  if (auto comment = verify_trusted_comment(key, *signature); !comment) {
    return common::fail(std::move(comment.error()));
  }
  const std::string_view comment = signature->trusted_comment;
  if (!comment.starts_with(kSignedVersionPrefix)) {
    return common::fail("The release signature names no version: its trusted comment must read \"" +
                        std::string(kSignedVersionPrefix) + "<version>\"");
  }
  const std::string_view version = comment.substr(kSignedVersionPrefix.size());
  if (version != release.version) {
    return common::fail("Release signature is for version " + std::string(version) +
                        ", the feed offers " + release.version);
  }
  return signature;
}

}  // namespace update
