#include "update/updater.hpp"

#include <curl/curl.h>

#include <exception>
#include <memory>

namespace update {

namespace {

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool curl_ready() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

bool is_success(long status) { return status >= 200 && status <= 299; }

struct Get {
  const std::string& url;
  const char* accept = nullptr;  // an Accept header, or curl's default
  // The whole request may take this long; zero: no limit on the whole.
  std::chrono::milliseconds timeout{0};
  // Fails after this long without a byte (and a connection that takes this long); zero: never.
  std::chrono::seconds stall{0};
  std::uint64_t max_bytes = 0;
  const Updater::OnChunk* on_chunk = nullptr;
  std::string_view what;  // names the request in failure texts
};

struct Response {
  long status = 0;
  std::string body;
};

// What the write callback sees of one transfer.
struct Transfer {
  CURL* easy = nullptr;
  const Get* get = nullptr;
  std::string body;
  bool too_large = false;
};

std::size_t on_write(char* data, std::size_t, std::size_t length, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  long status = 0;
  curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
  // The body of a failure is of no use, and must not count as progress.
  if (!is_success(status)) return 0;
  if (transfer.body.size() + length > transfer.get->max_bytes) {
    transfer.too_large = true;
    return 0;
  }
  transfer.body.append(data, length);
  if (transfer.get->on_chunk != nullptr && *transfer.get->on_chunk) {
    curl_off_t total = -1;
    curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
    try {
      (*transfer.get->on_chunk)(length,
                                total >= 0 ? std::optional<std::uint64_t>(total) : std::nullopt);
    } catch (const std::exception&) {
      // Progress is only reported; it never stops a transfer.
    }
  }
  return length;
}

std::string too_large_text(const Get& get) {
  return std::string(get.what) + " is larger than the limit of " + std::to_string(get.max_bytes) +
         " bytes";
}

// One GET over HTTPS, following redirects to HTTPS addresses only. Its status comes back with
// the body; only a transfer that produced no status at all fails.
common::Result<Response> fetch(const UpdaterSettings& settings, const Get& get) {
  if (!curl_ready()) return common::fail("libcurl could not be initialised");
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return common::fail("libcurl could not be initialised");
  std::unique_ptr<curl_slist, ListDeleter> headers;
  if (get.accept != nullptr) headers.reset(curl_slist_append(nullptr, get.accept));

  Transfer transfer{.easy = easy.get(), .get = &get, .body = {}, .too_large = false};
  char error[CURL_ERROR_SIZE] = {};
  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, get.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
  if (get.timeout.count() > 0) {
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(get.timeout.count()));
  }
  if (get.stall.count() > 0) {
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, static_cast<long>(get.stall.count()));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);  // bytes per second
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(get.stall.count()));
  }
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);  // no SIGALRM in a threaded program
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(get.max_bytes));
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_write);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
  if (headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  if (!settings.ca_file.empty()) {
    curl_easy_setopt(e, CURLOPT_CAINFO, settings.ca_file.c_str());
    curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
  }

  const CURLcode code = curl_easy_perform(e);
  Response response;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &response.status);
  if (response.status != 0 && !is_success(response.status)) return response;
  if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED)
    return common::fail(too_large_text(get));
  if (code != CURLE_OK) {
    return common::fail(std::string(get.what) +
                        " failed: " + (error[0] != '\0' ? error : curl_easy_strerror(code)));
  }
  response.body = std::move(transfer.body);
  return response;
}

}  // namespace

common::Result<Updater> Updater::create(UpdaterSettings settings, std::string endpoint) {
  if (settings.public_key.empty()) return common::fail(std::string(kNoReleaseKey));
  auto key = PublicKey::from_base64_file(settings.public_key);
  if (!key) return common::fail(std::move(key.error()));
  if (!Version::parse(settings.current_version)) {
    return common::fail("The console's own version is not a semantic version: " +
                        settings.current_version);
  }
  return Updater(std::move(settings), std::move(endpoint), *key);
}

common::Result<std::optional<NativeRelease>> Updater::check() const {
  auto response = fetch(settings_, {.url = endpoint_,
                                    .accept = nullptr,
                                    .timeout = settings_.feed_timeout,
                                    .stall = {},
                                    .max_bytes = kMaxFeedBytes,
                                    .on_chunk = nullptr,
                                    .what = "Release feed request"});
  if (!response) return common::fail(std::move(response.error()));
  if (!is_success(response->status)) {
    return common::fail("Release feed request failed with status: " +
                        std::to_string(response->status));
  }
  auto release = parse_feed(response->body);
  if (!release) return common::fail(std::move(release.error()));
  // Only a newer release is taken, never a downgrade or the same version again.
  if (*Version::parse(release->version) <= *Version::parse(settings_.current_version)) {
    return std::nullopt;
  }
  if (!is_https_url(release->url)) {
    return common::fail("The release feed's download address is not an HTTPS URL");
  }
  // The feed's version is not signed; the signature's trusted comment is. As the two must be
  // the same, an old signed build offered under a newer number is refused here.
  if (auto signature = versioned_signature(*release); !signature) {
    return common::fail(std::move(signature.error()));
  }
  return std::optional<NativeRelease>(std::move(*release));
}

common::Result<std::string> Updater::download(const NativeRelease& release,
                                              const OnChunk& on_chunk) const {
  auto response = fetch(settings_, {.url = release.url,
                                    .accept = "Accept: application/octet-stream",
                                    .timeout = {},
                                    .stall = settings_.stall_timeout,
                                    .max_bytes = settings_.max_release_bytes,
                                    .on_chunk = &on_chunk,
                                    .what = "Release download"});
  if (!response) return common::fail(std::move(response.error()));
  if (!is_success(response->status)) {
    return common::fail("Download request failed with status: " + std::to_string(response->status));
  }
  return std::move(response->body);
}

common::Result<Signature> Updater::versioned_signature(const NativeRelease& release) const {
  auto signature = Signature::from_base64_file(release.signature);
  if (!signature) return common::fail(std::move(signature.error()));
  if (auto comment = verify_trusted_comment(key_, *signature); !comment) {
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

common::Status Updater::verify(const NativeRelease& release, std::string_view bytes) const {
  auto signature = versioned_signature(release);
  if (!signature) return common::fail(std::move(signature.error()));
  return update::verify(key_, *signature, bytes);
}

}  // namespace update
