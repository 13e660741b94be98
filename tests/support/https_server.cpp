#include "tests/support/https_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "tools/local_sshd/process.hpp"

namespace test_support {

namespace {

SSL_CTX* ctx(void* context) { return static_cast<SSL_CTX*>(context); }

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char can hold.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.remove_suffix(1);
  return std::string(text);
}

// SSL_write may fail when the client has gone or the send timeout has passed; false then tells
// answer() to stop sending the body.
bool write_all(SSL* ssl, std::string_view bytes) {
  while (!bytes.empty()) {
    const int n = SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size()));
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void make_certificates(const std::filesystem::path& dir) {
  const auto at = [&](const char* name) { return (dir / name).string(); };
  const std::vector<std::string> ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                       "-nodes"};
  auto with = [](std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  run_checked(with({"openssl", "req", "-x509", "-days", "2", "-subj", "/CN=Console test CA",
                    "-keyout", at("ca.key"), "-out", at("ca.pem")},
                   ec));
  run_checked(with({"openssl", "req", "-subj", "/CN=127.0.0.1", "-keyout", at("server.key"), "-out",
                    at("server.csr")},
                   ec));
  write_file(dir / "server.ext", "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
  run_checked({"openssl", "x509", "-req", "-days", "2", "-in", at("server.csr"), "-CA",
               at("ca.pem"), "-CAkey", at("ca.key"), "-CAcreateserial", "-extfile",
               at("server.ext"), "-out", at("server.pem")});
}

}  // namespace

HttpsServer::HttpsServer(const std::filesystem::path& dir) : ca_file_(dir / "ca.pem") {
  make_certificates(dir);
  // A client that hangs up mid-body must not end the test program.
  std::signal(SIGPIPE, SIG_IGN);
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  context_ = context;
  if (context == nullptr ||
      SSL_CTX_use_certificate_file(context, (dir / "server.pem").c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, (dir / "server.key").c_str(), SSL_FILETYPE_PEM) != 1) {
    // A throwing constructor does not run the destructor, so each failure path releases what was
    // made so far. SSL_CTX_free accepts null.
    SSL_CTX_free(context);
    throw std::runtime_error("the test server's certificate could not be loaded");
  }

  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port; getsockname then writes the chosen one into
  // address, in network byte order.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listen_fd_, 16) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // Kept before close(), which may change errno.
    const std::string error = std::strerror(errno);
    if (listen_fd_ >= 0) ::close(listen_fd_);
    SSL_CTX_free(context);
    throw std::runtime_error("the test server cannot listen: " + error);
  }
  port_ = ntohs(address.sin_port);
  // Started last, because the thread uses the context and the listening socket at once.
  thread_ = std::thread([this] { serve(); });
}

// The flag is set first so that a body being repeated also stops. Joining before the close and the
// free keeps the thread from using a closed descriptor or a freed context.
HttpsServer::~HttpsServer() {
  stopping_ = true;
  ::shutdown(listen_fd_, SHUT_RDWR);  // wakes accept()
  thread_.join();
  ::close(listen_fd_);
  SSL_CTX_free(ctx(context_));
}

// A second call for the same path replaces the first response; a request already being answered
// keeps its own copy.
void HttpsServer::route(const std::string& path, Response response) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(response);
}

std::string HttpsServer::url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<HttpsServer::Request> HttpsServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void HttpsServer::serve() {
  while (!stopping_) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // A client that gave up while queued does not end the server. Other errors do, including the
      // one accept4 returns once the destructor has shut the socket down.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    answer(fd);
    ::close(fd);
  }
}

void HttpsServer::answer(int fd) {
  timeval timeout{.tv_sec = 10, .tv_usec = 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  SSL* ssl = SSL_new(ctx(context_));
  SSL_set_fd(ssl, fd);
  std::string head;
  if (SSL_accept(ssl) == 1) {
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      const int n = SSL_read(ssl, buffer, sizeof buffer);
      if (n <= 0) break;
      head.append(buffer, static_cast<std::size_t>(n));
    }
  }
  if (head.find("\r\n\r\n") == std::string::npos) {
    SSL_free(ssl);
    return;
  }

  Request request;
  const auto line_end = head.find("\r\n");
  const std::string line = head.substr(0, line_end);
  const auto path_start = line.find(' ') + 1;
  request.path = line.substr(path_start, line.find(' ', path_start) - path_start);
  for (auto at = line_end + 2; at < head.size();) {
    const auto end = head.find("\r\n", at);
    const std::string header = head.substr(at, end - at);
    at = end + 2;
    if (const auto colon = header.find(':'); colon != std::string::npos) {
      request.headers[lower(header.substr(0, colon))] = trim(header.substr(colon + 1));
    }
  }

  Response response;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    const auto found = routes_.find(request.path);
    if (found != routes_.end()) {
      response = found->second;
    } else {
      response.status = 404;
      response.body = "not found";
    }
  }

  std::string reply =
      "HTTP/1.1 " + std::to_string(response.status) + " Test\r\nConnection: close\r\n";
  for (const auto& [name, value] : response.headers) reply += name + ": " + value + "\r\n";
  if (response.content_length) {
    reply += "Content-Length: " + std::to_string(response.body.size() * response.repeat) + "\r\n";
  }
  reply += "\r\n";
  const bool sent = write_all(ssl, reply) && send_body(ssl, response);
  if (sent && response.stall_after) {
    wait_for_hang_up(fd);
  } else if (sent) {
    SSL_shutdown(ssl);
  }
  SSL_free(ssl);
}

bool HttpsServer::send_body(void* ssl_handle, const Response& response) {
  SSL* ssl = static_cast<SSL*>(ssl_handle);
  std::uint64_t left = response.stall_after.value_or(response.body.size() * response.repeat);
  const std::size_t piece = response.piece > 0 ? response.piece : response.body.size();
  for (std::uint64_t i = 0; i < response.repeat && left > 0; ++i) {
    for (std::size_t at = 0; at < response.body.size() && left > 0;) {
      if (stopping_) return false;
      const std::size_t size = static_cast<std::size_t>(
          std::min<std::uint64_t>({piece, response.body.size() - at, left}));
      if (!write_all(ssl, std::string_view(response.body).substr(at, size))) return false;
      at += size;
      left -= size;
      if (response.pace.count() > 0 && left > 0) std::this_thread::sleep_for(response.pace);
    }
  }
  return true;
}

void HttpsServer::wait_for_hang_up(int fd) {
  pollfd hang_up{.fd = fd, .events = POLLIN, .revents = 0};
  while (!stopping_) {
    // The client sends nothing more on this connection: anything readable is its end.
    if (::poll(&hang_up, 1, 100) != 0) return;
  }
}

}  // namespace test_support
