// Which native release the console takes from a feed document, and whether a release's
// signature vouches for it: pure functions of the document, the console's version and the
// release key, with no network and no disk.
#pragma once

#include <optional>
#include <string_view>

#include "common/result.hpp"
#include "update/feed.hpp"
#include "update/minisign.hpp"

namespace update {

// The trusted comment of a release's signature reads this and the release's version, so that
// the version is signed along with the file: "vantelo-console 0.2.0".
inline constexpr std::string_view kSignedVersionPrefix = "vantelo-console ";

// The release the feed document offers when it is newer than `current`, else nothing. A newer
// release must have an HTTPS download address and a signature made with `key` that names the
// feed's version in its trusted comment; otherwise the choice fails before anything is
// downloaded.
common::Result<std::optional<NativeRelease>> choose_release(std::string_view feed_document,
                                                            const Version& current,
                                                            const PublicKey& key);

// The release's signature, when it is made with the key and vouches for the release's version.
common::Result<Signature> versioned_signature(const NativeRelease& release, const PublicKey& key);

}  // namespace update
