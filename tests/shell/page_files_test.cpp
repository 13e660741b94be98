/*
 * Checks how a page request is answered: a URI is split into parts, the built-in files give a
 * first response, and a synced release may then rewrite that response in place. The tests drive
 * the last two steps in that order, with a small built-in map behind a lookup function and a
 * release store made in one of four states. The main rule is that the override acts just on an
 * exact file of the store requested from the page's own origin. In the other cases tested, the
 * built-in answer must come through unchanged.
 */
#include "shell/page_files.hpp"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "shell/config.hpp"

namespace shell {
namespace {

using uisync::FileMap;
using uisync::UiReleaseState;
using uisync::UiReleaseStore;

// The transparent comparator lets find() take a string_view without building a string. Keys here
// begin with a slash, while those of the synced store do not.
const std::map<std::string, std::string, std::less<>> kBuiltin = {
    {"/index.html", "built-in shell"},       {"/assets/index-a1.js", "built-in script"},
    {"/game/key.png", "built-in key"},       {"/docs.html", "built-in docs"},
    {"/guide/index.html", "built-in guide"},
};

// Matches the exact path and does no fallback itself; nullopt tells serve_builtin to try its next
// candidate.
std::optional<std::string> builtin(std::string_view path) {
  const auto found = kBuiltin.find(path);
  if (found == kBuiltin.end()) return std::nullopt;
  return found->second;
}

TEST(SplitUri, SchemeHostAndPathWithoutQueryOrFragment) {
  struct Case {
    std::string_view uri, scheme, host, path;
  };
  // The port, user name, query and fragment are dropped, but nothing is normalised: a missing path
  // stays empty, a double slash is kept and an IPv6 host keeps its brackets. A URI without an
  // authority has an empty host, and its path is everything after the colon up to a query or
  // fragment.
  const Case cases[] = {
      {"vantelo://localhost/index.html", "vantelo", "localhost", "/index.html"},
      {"vantelo://localhost", "vantelo", "localhost", ""},
      {"vantelo://localhost?x=1", "vantelo", "localhost", ""},
      {"vantelo://localhost//index.html#top", "vantelo", "localhost", "//index.html"},
      {"http://vantelo.localhost:8080/a/b.js?v=2", "http", "vantelo.localhost", "/a/b.js"},
      {"https://user@[::1]:443/x", "https", "[::1]", "/x"},
      {"data:text/html,<p>", "data", "", "text/html,<p>"},
  };
  for (const Case& c : cases) {
    const UriParts parts = split_uri(c.uri);
    EXPECT_EQ(parts.scheme, c.scheme) << c.uri;
    EXPECT_EQ(parts.host, c.host) << c.uri;
    EXPECT_EQ(parts.path, c.path) << c.uri;
  }
}

TEST(BuiltinServing, FallsBackThroughHtmlIndexAndTheShell) {
  // "/docs" is found as "/docs.html" and "/guide" as "/guide/index.html". Whatever has no match,
  // even a missing image, gets the shell with status 200. Matching is case-sensitive, so
  // "/Index.html" also reaches the shell, but by the fallback.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"vantelo://localhost/", "built-in shell"},
      {"vantelo://localhost", "built-in shell"},
      {"vantelo://localhost/assets/index-a1.js?v=1", "built-in script"},
      {"vantelo://localhost/docs", "built-in docs"},
      {"vantelo://localhost/guide", "built-in guide"},
      {"vantelo://localhost/missing.png", "built-in shell"},
      {"vantelo://localhost/Index.html", "built-in shell"},
  };
  for (const auto& [uri, body] : cases) {
    const PageResponse response = serve_builtin(uri, &builtin);
    EXPECT_EQ(response.status, 200) << uri;
    EXPECT_EQ(response.body, body) << uri;
    // The length is that of the body served, not of the path asked for: "/missing.png" gets the
    // shell and so "14".
    EXPECT_EQ(response.header("content-length"), std::to_string(body.size())) << uri;
    EXPECT_EQ(response.header("Content-Security-Policy"), kContentSecurityPolicy) << uri;
  }
  const PageResponse script = serve_builtin("vantelo://localhost/assets/index-a1.js", &builtin);
  EXPECT_EQ(script.header("Content-Type"), "text/javascript; charset=utf-8");
  // The request has no extension, yet the answer must be typed as the HTML page that was found for
  // it.
  const PageResponse guide = serve_builtin("vantelo://localhost/guide", &builtin);
  EXPECT_EQ(guide.header("Content-Type"), "text/html; charset=utf-8");
}

TEST(BuiltinServing, WithoutAShellIsNotFoundButStillCarriesThePolicy) {
  // This lookup finds nothing, so even the last fallback to the shell fails.
  const PageResponse response =
      serve_builtin("vantelo://localhost/x", [](std::string_view) { return std::nullopt; });
  EXPECT_EQ(response.status, 404);
  EXPECT_EQ(response.header("Content-Security-Policy"), kContentSecurityPolicy);
}

// States of the synced store. kWithKey holds the index as well as the image, and kPoisoned is one
// whose holder threw while it had the state.
enum class Store { kEmpty, kOnlyIndex, kWithKey, kPoisoned };

std::shared_ptr<UiReleaseStore> make_store(Store kind) {
  auto releases = std::make_shared<UiReleaseStore>();
  FileMap files;
  // Store keys have no leading slash, so a request path must lose its slashes before it can match.
  if (kind == Store::kOnlyIndex || kind == Store::kWithKey) files["index.html"] = "synced shell";
  if (kind == Store::kWithKey) files["game/key.png"] = "synced key";
  try {
    (void)releases->with(
        [&](UiReleaseState& state) -> common::Status {
          // The version is chosen before the next line moves the files away; after the move,
          // files.empty() could no longer be relied on.
          state.version = files.empty() ? "" : std::string(64, 'a');
          state.files = std::move(files);
          // The exception leaves through with(), which is what poisons the store. It is caught
          // below so that the caller still gets the store.
          if (kind == Store::kPoisoned) throw std::runtime_error("holder failed");
          return {};
        },
        uisync::kAssetLockFailed);
  } catch (const std::runtime_error&) {
    // The store stays poisoned for good.
  }
  return releases;
}

TEST(SyncedOverride, TableOfRequests) {
  struct Case {
    std::string_view uri;
    Store store;
    std::string_view body;  // what the page receives
    bool synced;            // rewritten by the override
  };
  // Extra leading slashes, a query and a fragment do not prevent a match, but case and
  // percent-encoding do: "%69ndex.html" is not decoded to "index.html". A file absent from the
  // store keeps its built-in answer and does not fall back to the synced index. Plain "localhost"
  // over http is not the page's origin, though "vantelo.localhost" is. A poisoned store is passed
  // over without an error.
  const Case cases[] = {
      {"vantelo://localhost/", Store::kOnlyIndex, "synced shell", true},
      {"vantelo://localhost", Store::kOnlyIndex, "synced shell", true},
      {"vantelo://localhost//index.html", Store::kOnlyIndex, "synced shell", true},
      {"vantelo://localhost///index.html?x=1#frag", Store::kOnlyIndex, "synced shell", true},
      {"vantelo://localhost/index.html?v=2", Store::kOnlyIndex, "synced shell", true},
      {"http://vantelo.localhost/index.html", Store::kOnlyIndex, "synced shell", true},
      {"vantelo://localhost/Index.html", Store::kOnlyIndex, "built-in shell", false},
      {"vantelo://localhost/%69ndex.html", Store::kOnlyIndex, "built-in shell", false},
      {"vantelo://localhost/assets/index-a1.js", Store::kOnlyIndex, "built-in script", false},
      {"vantelo://localhost/game/key.png", Store::kOnlyIndex, "built-in key", false},
      {"vantelo://localhost/game/key.png", Store::kWithKey, "synced key", true},
      {"https://example.com/index.html", Store::kWithKey, "built-in shell", false},
      {"http://localhost/index.html", Store::kWithKey, "built-in shell", false},
      {"vantelo://localhost/index.html", Store::kPoisoned, "built-in shell", false},
      {"vantelo://localhost/game/key.png", Store::kPoisoned, "built-in key", false},
  };
  for (const Case& c : cases) {
    auto releases = make_store(c.store);
    const PageResponse built_in = serve_builtin(c.uri, &builtin);
    // The override changes its argument, so it works on a copy and the untouched answer remains
    // for comparison.
    PageResponse response = built_in;
    apply_synced_override(c.uri, response, *releases);
    EXPECT_EQ(response.body, c.body) << c.uri;
    if (!c.synced) {
      EXPECT_EQ(response.status, built_in.status) << c.uri;
      EXPECT_EQ(response.headers.size(), built_in.headers.size()) << c.uri;
      EXPECT_EQ(response.header("Content-Length"), built_in.header("Content-Length")) << c.uri;
      // The built-in answer sets no Cache-Control, so finding one here would mean that the
      // override had altered the headers.
      EXPECT_EQ(response.header("Cache-Control"), std::nullopt) << c.uri;
    }
  }
}

TEST(SyncedOverride, SyncedFileGetsItsTypeNoStoreAndNoLengthOtherHeadersKept) {
  auto releases = make_store(Store::kWithKey);
  PageResponse response;
  // Starting from 404 shows that the override sets the status itself and does not depend on the
  // built-in lookup having succeeded.
  response.status = 404;
  response.set_header("Content-Type", "text/html; charset=utf-8");
  // Right for the 14 bytes of "built-in shell" but wrong for the 10 of "synced key", so leaving it
  // in place would misstate the new body.
  response.set_header("Content-Length", "14");
  response.set_header("Cache-Control", "max-age=600");
  response.set_header("Content-Security-Policy", std::string(kContentSecurityPolicy));
  response.set_header("X-Built-In", "kept");
  response.body = "built-in shell";

  apply_synced_override("vantelo://localhost/game/key.png", response, *releases);

  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "synced key");
  EXPECT_EQ(response.header("Content-Type"), "image/png");
  EXPECT_EQ(response.header("Cache-Control"), "no-store");
  EXPECT_EQ(response.header("Content-Length"), std::nullopt);
  EXPECT_EQ(response.header("Content-Security-Policy"), kContentSecurityPolicy);
  EXPECT_EQ(response.header("X-Built-In"), "kept");
  // Five headers went in: the length is removed, the type and cache rule are replaced in place,
  // and the other two stay.
  EXPECT_EQ(response.headers.size(), 4u);  // no second Content-Type or Cache-Control
}

TEST(SyncedOverride, EmptyStoreLeavesEveryBuiltInAnswerExactly) {
  auto releases = make_store(Store::kEmpty);
  for (const auto& [path, bytes] : kBuiltin) {
    const std::string uri = "vantelo://localhost" + path;
    const PageResponse built_in = serve_builtin(uri, &builtin);
    PageResponse response = built_in;
    apply_synced_override(uri, response, *releases);
    EXPECT_EQ(response.status, built_in.status);
    EXPECT_EQ(response.body, built_in.body);
    // Equal sizes are required before the loop, which indexes both lists by the same position and
    // so checks the order of the headers too.
    ASSERT_EQ(response.headers.size(), built_in.headers.size());
    for (std::size_t i = 0; i < response.headers.size(); ++i) {
      EXPECT_EQ(response.headers[i].name, built_in.headers[i].name);
      EXPECT_EQ(response.headers[i].value, built_in.headers[i].value);
    }
  }
}

}  // namespace
}  // namespace shell
