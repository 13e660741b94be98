// One GET over HTTPS with libcurl: the transport of the release feed and the release download.
// It knows nothing of releases; what the bytes mean is the caller's business.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace update {

// Called for every received chunk with its length and the announced total length (the
// response's Content-Length), when there is one.
using OnChunk = std::function<void(std::size_t length, std::optional<std::uint64_t> total)>;

struct HttpsGet {
  std::string url;
  const char* accept = nullptr;  // an Accept header, or curl's default
  // The whole request may take this long; zero: no limit on the whole.
  std::chrono::milliseconds timeout{0};
  // Fails after this long without a byte (and a connection that takes this long); zero: never.
  std::chrono::seconds stall{0};
  std::uint64_t max_bytes = 0;
  const OnChunk* on_chunk = nullptr;
  std::string_view what;  // names the request in failure texts
  // Empty: the system's certificate store.
  std::filesystem::path ca_file;
};

struct HttpsResponse {
  long status = 0;
  std::string body;  // empty unless the status is a success
};

// A status in the 2xx range.
bool is_success_status(long status);

// Follows redirects to HTTPS addresses only. Its status comes back with the body; only a
// transfer that produced no status at all fails ("<what> failed: …"), or one whose body
// exceeds max_bytes ("<what> is larger than the limit of N bytes").
common::Result<HttpsResponse> https_get(const HttpsGet& get);

}  // namespace update
