// Serving the page scheme without a window: the built-in files with their fallbacks, and the
// synced-file override that swaps in a file of the current UI release.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "uisync/ui_release_store.hpp"

namespace shell {

struct Header {
  std::string name;
  std::string value;
};

// A page-scheme response as the webview layer hands it to WebKit.
struct PageResponse {
  int status = 200;
  std::vector<Header> headers;  // in the order they were set
  std::string body;

  // Header names compare without regard to case, as in HTTP.
  std::optional<std::string_view> header(std::string_view name) const;
  void set_header(std::string_view name, std::string value);  // replaces every earlier value
  void remove_header(std::string_view name);
};

// The parts of a URI the page scheme looks at. No percent-decoding.
struct UriParts {
  std::string_view scheme;
  std::string_view host;  // without user information and port
  std::string_view path;  // without query and fragment; may be empty
};
UriParts split_uri(std::string_view uri);

// True when the URI is of the page scheme: the only place the view may show and the only page
// whose messages run commands.
bool is_page_uri(std::string_view uri);

// The bytes of a built-in file by its absolute path ("/index.html"), or nothing.
using BuiltinLookup = std::function<std::optional<std::string>(std::string_view path)>;

// The key a request path is served from: "/" is the page shell; a missing path falls back to
// path + ".html", then path + "/index.html", then "/index.html".
std::optional<std::string> builtin_key(std::string_view path,
                                       const std::function<bool(std::string_view)>& exists);

// The built-in answer to a page-scheme request: the file found by builtin_key with its content
// type, length and the page's content security policy; 404 when not even the shell exists.
PageResponse serve_builtin(std::string_view uri, const BuiltinLookup& lookup);

// Rewrites the prepared response with the current UI release's file at the request's path,
// when the request is of the page's origin and the release has that file. Never fails: a
// poisoned store or a missing file leave the built-in answer as it is.
void apply_synced_override(std::string_view uri, PageResponse& response,
                           uisync::UiReleaseStore& releases);

}  // namespace shell
