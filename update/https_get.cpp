#include "update/https_get.hpp"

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

// What the write callback sees of one transfer.
struct Transfer {
  CURL* easy = nullptr;
  const HttpsGet* get = nullptr;
  std::string body;
  bool too_large = false;
};

std::size_t on_write(char* data, std::size_t, std::size_t length, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  long status = 0;
  curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
  // The body of a failure is of no use, and must not count as progress.
  if (!is_success_status(status)) return 0;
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

std::string too_large_text(const HttpsGet& get) {
  return std::string(get.what) + " is larger than the limit of " + std::to_string(get.max_bytes) +
         " bytes";
}

}  // namespace

bool is_success_status(long status) { return status >= 200 && status <= 299; }

common::Result<HttpsResponse> https_get(const HttpsGet& get) {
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
  if (!get.ca_file.empty()) {
    curl_easy_setopt(e, CURLOPT_CAINFO, get.ca_file.c_str());
    curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
  }

  const CURLcode code = curl_easy_perform(e);
  HttpsResponse response;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &response.status);
  if (response.status != 0 && !is_success_status(response.status)) return response;
  if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED)
    return common::fail(too_large_text(get));
  if (code != CURLE_OK) {
    return common::fail(std::string(get.what) +
                        " failed: " + (error[0] != '\0' ? error : curl_easy_strerror(code)));
  }
  response.body = std::move(transfer.body);
  return response;
}

}  // namespace update
