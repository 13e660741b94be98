#include "update/feed.hpp"

#include <curl/curl.h>
#include <strings.h>

#include <charconv>
#include <memory>
#include <tuple>

namespace update {

using common::Json;

namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// Text returned by curl_url_get belongs to the caller and has to be released with curl_free.
struct CurlFree {
  void operator()(char* text) const { curl_free(text); }
};

// Any syntactically valid scheme parses, so that "ftp:" or "foo:" fail the https rule rather
// than look like broken URLs.
UrlHandle parse_url(std::string_view text) {
  UrlHandle url(curl_url());
  if (!url) return nullptr;
  const std::string copy(text);
  // No default scheme is requested, so "host/feed" without a scheme does not parse at all. The
  // copy above supplies the terminating NUL that a string_view does not promise.
  if (curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return nullptr;
  }
  return url;
}

// A part of a parsed URL; nothing when it is absent or empty.
std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, 0) != CURLUE_OK) return std::nullopt;
  // Takes ownership before the emptiness test, so that an empty part is freed on the early return
  // as well.
  std::unique_ptr<char, CurlFree> held(raw);
  if (raw == nullptr || *raw == '\0') return std::nullopt;
  return std::string(raw);
}

bool has_https_scheme(CURLU* url) {
  const auto scheme = url_part(url, CURLUPART_SCHEME);
  return scheme && strcasecmp(scheme->c_str(), "https") == 0;
}

bool is_number(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A numeric identifier: digits without a leading zero, fitting 64 bits.
std::optional<std::uint64_t> numeric_identifier(std::string_view text) {
  // "0" passes, "01" does not. Digits alone do not prove that the value fits: 18446744073709551616
  // is 2^64, and from_chars reports it as out of range below.
  if (!is_number(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Gives at least one part and keeps empty ones: "1..2" becomes "1", "" and "2", and empty text
// becomes one empty part. The views point into the caller's text.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

bool is_identifier(std::string_view text) {
  return !text.empty() && text.find_first_not_of(
                              "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") ==
                              std::string_view::npos;
}

// Semver precedence of two pre-release identifiers: numeric ones compare as numbers and rank
// below alphanumeric ones, which compare as ASCII text.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool a_number = is_number(a);
  const bool b_number = is_number(b);
  if (a_number && b_number) {
    if (a.size() != b.size()) return a.size() <=> b.size();  // no leading zeros
    return a.compare(b) <=> 0;
  }
  if (a_number != b_number)
    return a_number ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

// A missing member and a null one both give empty text; any other non-string is a failure that
// names the member.
common::Result<std::string> optional_text(const Json& document, const char* member) {
  const auto found = document.find(member);
  if (found == document.end() || found->is_null()) return std::string();
  if (!found->is_string()) {
    return common::fail(std::string("Invalid release feed: \"") + member + "\" is not a text");
  }
  return found->get<std::string>();
}

}  // namespace

common::Result<std::optional<std::string>> feed_endpoint(const Json& reply) {
  // Tested before the object check because null is a successful answer without an address, not a
  // malformed reply.
  if (reply.is_null()) return std::nullopt;
  if (!reply.is_object()) return common::fail(std::string(kInvalidFeedReply));
  const auto endpoint = reply.find("endpoint");
  if (endpoint == reply.end() || !endpoint->is_string()) {
    return common::fail(std::string(kInvalidFeedReply));
  }
  return endpoint->get<std::string>();
}

common::Status check_feed_url(std::string_view endpoint) {
  const UrlHandle url = parse_url(endpoint);
  if (!url) return common::fail(std::string(kInvalidFeedUrl));
  // Parsing and policy fail with different texts: a URL with another scheme, or with a user name
  // or password, gets here and is refused for that reason.
  if (!has_https_scheme(url.get()) || url_part(url.get(), CURLUPART_USER) ||
      url_part(url.get(), CURLUPART_PASSWORD)) {
    return common::fail(std::string(kFeedUrlNotHttps));
  }
  return {};
}

// Looks at the scheme only; unlike check_feed_url it accepts a URL with a user name.
bool is_https_url(std::string_view text) {
  const UrlHandle url = parse_url(text);
  return url && has_https_scheme(url.get());
}

std::optional<Version> Version::parse(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  // Build metadata is cut off first because it may itself contain "-". In "v1.2.0-rc.1+b-7" the
  // "v" goes, "b-7" is checked and dropped, "rc" and "1" become the pre-release, and "1.2.0"
  // remains. Searching for the dash first would misread "1.0.0+a-b" as having a pre-release.
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    for (std::string_view part : split(text.substr(plus + 1), '.')) {
      if (!is_identifier(part)) return std::nullopt;
    }
    text = text.substr(0, plus);
  }
  Version version;
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    for (std::string_view part : split(text.substr(dash + 1), '.')) {
      // Numeric pre-release parts must be free of leading zeros, which compare_identifier depends
      // on. Build parts are never ordered, so "+007" is accepted above.
      if (!is_identifier(part) || (is_number(part) && !numeric_identifier(part))) {
        return std::nullopt;
      }
      // Copied, since the views end with the caller's text; parse_feed passes a temporary string.
      version.prerelease.emplace_back(part);
    }
    text = text.substr(0, dash);
  }
  const auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  const auto major = numeric_identifier(core[0]);
  const auto minor = numeric_identifier(core[1]);
  const auto patch = numeric_identifier(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::strong_ordering Version::operator<=>(const Version& other) const {
  if (auto order =
          std::tie(major, minor, patch) <=> std::tie(other.major, other.minor, other.patch);
      std::is_neq(order)) {
    return order;
  }
  // A release ranks above its pre-releases.
  if (prerelease.empty() || other.prerelease.empty()) {
    return prerelease.empty() <=> other.prerelease.empty();
  }
  for (std::size_t i = 0; i < prerelease.size() && i < other.prerelease.size(); ++i) {
    if (auto order = compare_identifier(prerelease[i], other.prerelease[i]); std::is_neq(order)) {
      return order;
    }
  }
  return prerelease.size() <=> other.prerelease.size();
}

common::Result<NativeRelease> parse_feed(std::string_view document, std::string_view target) {
  const auto parsed = common::parse_bounded_or_why(document);
  if (!parsed && parsed.error().too_deep) {
    return common::fail("Invalid release feed: not a JSON object (" + parsed.error().text + ")");
  }
  if (!parsed || !parsed->is_object())
    return common::fail("Invalid release feed: not a JSON object");
  const Json& feed = *parsed;

  NativeRelease release;
  const auto version = feed.find("version");
  if (version == feed.end() || !version->is_string() ||
      !Version::parse(version->get<std::string>())) {
    return common::fail("Invalid release feed: \"version\" is not a semantic version");
  }
  release.version = version->get<std::string>();
  auto notes = optional_text(feed, "notes");
  if (!notes) return common::fail(std::move(notes.error()));
  auto pub_date = optional_text(feed, "pub_date");
  if (!pub_date) return common::fail(std::move(pub_date.error()));
  release.notes = std::move(*notes);
  release.pub_date = std::move(*pub_date);

  const Json* entry = &feed;
  if (const auto platforms = feed.find("platforms"); platforms != feed.end()) {
    if (!platforms->is_object())
      return common::fail("Invalid release feed: \"platforms\" is not an object");
    const auto found = platforms->find(std::string(target));
    if (found == platforms->end() || !found->is_object()) {
      return common::fail("The release feed offers no release for " + std::string(target));
    }
    entry = &*found;
  }
  const auto url = entry->find("url");
  const auto signature = entry->find("signature");
  if (url == entry->end() || !url->is_string() || signature == entry->end() ||
      !signature->is_string()) {
    return common::fail("Invalid release feed: the release for " + std::string(target) +
                        R"( lacks a "url" or a "signature")");
  }
  release.url = url->get<std::string>();
  release.signature = signature->get<std::string>();
  return release;
}

}  // namespace update
