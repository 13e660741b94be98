// The native release feed: the host's reply that names it, the checks on its address, the
// feed document and the version rule.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"

namespace update {

inline constexpr std::string_view kInvalidFeedReply = "Invalid native release feed";
inline constexpr std::string_view kInvalidFeedUrl = "Invalid native release URL";
inline constexpr std::string_view kFeedUrlNotHttps =
    "Native releases require credential-free HTTPS URLs";

// The release target of this build in the feed's "platforms".
inline constexpr std::string_view kTarget = "linux-x86_64";

// The feed address in the host's reply to {"op":"native_feed"}: nothing when the reply is null
// (no feed configured on the host), the "endpoint" string of an object, otherwise a failure.
common::Result<std::optional<std::string>> feed_endpoint(const common::Json& reply);

// The endpoint must be a URL with the scheme https and no user name or password.
common::Status check_feed_url(std::string_view endpoint);

// True when text parses as a URL whose scheme is https.
bool is_https_url(std::string_view text);

// A semantic version (MAJOR.MINOR.PATCH[-PRE][+BUILD]), ordered by semver precedence: build
// metadata does not count.
struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;

  // A leading "v" is allowed, as release tags often carry one.
  static std::optional<Version> parse(std::string_view text);
  std::strong_ordering operator<=>(const Version& other) const;
  bool operator==(const Version& other) const { return std::is_eq(*this <=> other); }
};

// A native release: the console build that a feed document offers for one target (a UI
// release, the page pushed by the host, is uisync::UiRelease).
struct NativeRelease {
  std::string version;
  std::string notes;
  std::string pub_date;
  std::string url;
  std::string signature;  // base64 of the .minisig file
};

// Reads a feed document: "version", optional "notes" and "pub_date", and "url" and "signature"
// from platforms[target] or, without "platforms", from the top level.
common::Result<NativeRelease> parse_feed(std::string_view document,
                                         std::string_view target = kTarget);

}  // namespace update
