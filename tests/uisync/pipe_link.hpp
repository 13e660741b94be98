// A Link for tests of code that talks to the host: the real line framing over a socket pair,
// with a scripted host on a thread of its own at the other end. It stands in for the ssh
// transports, which have their own tests; what is tested through it is the code above the link.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/secure_wipe.hpp"
#include "control/framing.hpp"
#include "control/link.hpp"
#include "control/slot.hpp"
#include "uisync/sync.hpp"

namespace uisync_test {

// The exchange sync_ui is given, on the link in this slot, as the shell gives it.
inline uisync::Exchange exchange_on(control::LinkSlot& slot) {
  return [&slot](const common::Json& request, const uisync::ReplyProgress& progress) {
    return slot.exchange(request, progress);
  };
}

// Reads up to `capacity` bytes from a descriptor, for LineReader.
inline control::ReadSome read_from(int fd) {
  return [fd](char* buffer, std::size_t capacity) -> common::Result<std::size_t> {
    for (;;) {
      const ssize_t n = ::read(fd, buffer, capacity);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return common::fail(std::strerror(errno));
    }
  };
}

inline bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

class PipeLink final : public control::Link {
 public:
  // Answers one request with the whole response line (LF included) to write back.
  using Host = std::function<std::string(const common::Json& request)>;

  explicit PipeLink(Host host) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
      throw std::runtime_error(std::strerror(errno));
    }
    fd_ = fds[0];
    reader_.emplace(read_from(fd_));
    host_ = std::thread([this, fd = fds[1], host = std::move(host)] { serve(fd, host); });
  }

  ~PipeLink() override {
    ::shutdown(fd_, SHUT_RDWR);  // the host sees the end of its input and stops
    host_.join();
    ::close(fd_);
  }

  common::Result<common::Json> request(const common::Json& value,
                                       const control::Progress& progress) override {
    auto line = control::encode_request(value);
    if (!line) return common::fail(line.error());
    const bool written = write_all(fd_, *line);
    common::secure_wipe(*line);
    if (!written) return common::fail("write failed");
    return control::read_response(*reader_, progress);
  }

  // The requests the host received, in order.
  std::vector<common::Json> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve(int fd, const Host& host) {
    control::LineReader reader(read_from(fd));
    for (;;) {
      auto line = reader.read_line(nullptr);
      if (!line) break;
      common::Json request = common::Json::parse(*line);
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
      }
      if (!write_all(fd, host(request))) break;
    }
    ::close(fd);
  }

  int fd_ = -1;
  std::optional<control::LineReader> reader_;
  std::thread host_;
  mutable std::mutex mutex_;
  std::vector<common::Json> requests_;
};

// A response line that carries a value.
inline std::string ok_line(const common::Json& value) {
  return common::compact_json(common::Json{{"ok", true}, {"value", value}}) + "\n";
}

}  // namespace uisync_test
