// A small HTTPS server for the updater's tests: 127.0.0.1 on an ephemeral port, a certificate
// from a CA made for the run (openssl), canned responses by path (sent at once, paced, or
// stopping halfway), one connection at a time, and a record of the requests it served.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace test_support {

class HttpsServer {
 public:
  struct Response {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool content_length = true;  // false: the body ends when the connection closes
    std::uint64_t repeat = 1;    // the body is sent this many times over
    // Paced: the body goes out in pieces of this many bytes, one every `pace`; 0: at once.
    std::size_t piece = 0;
    std::chrono::milliseconds pace{0};
    // After this many bytes of the body nothing more is sent; the connection stays open until
    // the client hangs up or the server stops.
    std::optional<std::uint64_t> stall_after;
  };

  struct Request {
    std::string path;
    std::map<std::string, std::string> headers;  // names in lower case
  };

  // A response with this status and body.
  static Response reply(int status, std::string body, bool content_length = true,
                        std::uint64_t repeat = 1) {
    return Response{status, {}, std::move(body), content_length, repeat, 0, {}, {}};
  }
  static Response redirect(std::string location) {
    return Response{302, {{"Location", std::move(location)}}, "", true, 1, 0, {}, {}};
  }
  // A 200 response that sends its body a piece at a time, slowly but steadily.
  static Response paced(std::string body, std::size_t piece, std::chrono::milliseconds pace) {
    return Response{200, {}, std::move(body), true, 1, piece, pace, {}};
  }
  // A 200 response that announces the whole body and stops sending after `sent` bytes of it.
  static Response stalling(std::string body, std::uint64_t sent) {
    return Response{200, {}, std::move(body), true, 1, 0, {}, sent};
  }

  // Makes the CA and the server's certificate (for IP 127.0.0.1) in `dir`, then listens.
  explicit HttpsServer(const std::filesystem::path& dir);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  // Unrouted paths answer 404.
  void route(const std::string& path, Response response);
  std::string url(std::string_view path) const;
  const std::filesystem::path& ca_file() const { return ca_file_; }
  std::vector<Request> requests() const;

 private:
  void serve();
  void answer(int fd);
  bool send_body(void* ssl, const Response& response);
  void wait_for_hang_up(int fd);

  std::filesystem::path ca_file_;
  void* context_ = nullptr;  // SSL_CTX
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, Response> routes_;
  std::vector<Request> requests_;
  std::thread thread_;
};

}  // namespace test_support
