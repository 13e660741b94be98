#include "shell/page_files.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "common/content_type.hpp"
#include "shell/config.hpp"

namespace shell {

namespace {

bool same_name(std::string_view a, std::string_view b) {
  // The bytes are taken as unsigned char because std::tolower is undefined for negative values
  // other than EOF.
  return std::ranges::equal(
      a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

std::string content_type_or_bytes(std::string_view path) {
  return std::string(common::content_type_for(path).value_or("application/octet-stream"));
}

}  // namespace

// The view points into the stored header, so it must not be used after that header is replaced or
// removed.
std::optional<std::string_view> PageResponse::header(std::string_view name) const {
  for (const Header& header : headers) {
    if (same_name(header.name, name)) return header.value;
  }
  return std::nullopt;
}

void PageResponse::set_header(std::string_view name, std::string value) {
  remove_header(name);
  headers.push_back({std::string(name), std::move(value)});
}

void PageResponse::remove_header(std::string_view name) {
  std::erase_if(headers, [&](const Header& header) { return same_name(header.name, name); });
}

// The parts are views into the caller's text, which must outlive them. After the scheme,
// "//u@h:8/a?b" gives the host h and the path /a.
UriParts split_uri(std::string_view uri) {
  UriParts parts;
  std::string_view rest = uri;
  // A scheme is letters, digits, "+", "-" and "." before the first ":".
  const auto colon = rest.find(':');
  const auto scheme_end = rest.find_first_of("/?#");
  // A colon that follows "/", "?" or "#" belongs to a later part: "/a:b" has no scheme and is all
  // path.
  if (colon != std::string_view::npos && colon > 0 &&
      (scheme_end == std::string_view::npos || colon < scheme_end)) {
    parts.scheme = rest.substr(0, colon);
    rest.remove_prefix(colon + 1);
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const auto authority_end = std::min(rest.find_first_of("/?#"), rest.size());
    std::string_view host = rest.substr(0, authority_end);
    rest.remove_prefix(authority_end);
    if (const auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
    const auto port = host.rfind(':');
    // A "]" after the last colon means the colon lies inside a bracketed host: "[a:b]" stays
    // whole, while "[a:b]:8" loses only ":8".
    if (port != std::string_view::npos && host.find(']', port) == std::string_view::npos) {
      host = host.substr(0, port);
    }
    parts.host = host;
  }
  parts.path = rest.substr(0, std::min(rest.find_first_of("?#"), rest.size()));
  return parts;
}

bool is_page_uri(std::string_view uri) { return split_uri(uri).scheme == kPageScheme; }

std::optional<std::string> builtin_key(std::string_view path,
                                       const std::function<bool(std::string_view)>& exists) {
  if (path.empty() || path == "/") path = "/index.html";
  const std::array<std::string, 4> candidates = {
      std::string(path),
      std::string(path) + ".html",
      std::string(path) + "/index.html",
      "/index.html",
  };
  for (const std::string& candidate : candidates) {
    if (exists(candidate)) return candidate;
  }
  return std::nullopt;
}

PageResponse serve_builtin(std::string_view uri, const BuiltinLookup& lookup) {
  PageResponse response;
  std::optional<std::string> bytes;
  // The search stops at the first hit, so the bytes kept by the last call are those of the
  // returned key and no second lookup is needed.
  const auto key = builtin_key(split_uri(uri).path, [&](std::string_view candidate) {
    bytes = lookup(candidate);
    return bytes.has_value();
  });
  if (!key) {
    response.status = 404;
  } else {
    response.body = std::move(*bytes);
    response.set_header("Content-Type", content_type_or_bytes(*key));
  }
  response.set_header("Content-Length", std::to_string(response.body.size()));
  response.set_header("Content-Security-Policy", std::string(kContentSecurityPolicy));
  return response;
}

void apply_synced_override(std::string_view uri, PageResponse& response,
                           uisync::UiReleaseStore& releases) {
  const UriParts parts = split_uri(uri);
  const std::string localhost = std::string(kPageScheme) + ".localhost";
  if (parts.scheme != kPageScheme && parts.host != localhost) return;

  std::string_view path = parts.path;
  while (path.starts_with('/')) path.remove_prefix(1);
  if (path.empty()) path = "index.html";

  // The lock is held for the lookup and the copy only.
  auto bytes = releases.with(
      [&](uisync::UiReleaseState& state) -> common::Result<std::string> {
        const auto found = state.files.find(path);
        if (found == state.files.end()) return common::fail("");
        return found->second;
      },
      uisync::kAssetLockFailed);
  if (!bytes) return;

  response.body = std::move(*bytes);
  response.status = 200;
  response.set_header("Content-Type", content_type_or_bytes(path));
  response.set_header("Cache-Control", "no-store");
  response.remove_header("Content-Length");
}

}  // namespace shell
