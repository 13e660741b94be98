#include "shell/link_attempt.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>

#include "common/unique_fd.hpp"

namespace shell {

namespace {

using namespace std::chrono_literals;
using common::Json;
using common::UniqueFd;

// Once ssh's output has ended, how long its error output may take to end with it.
constexpr auto kErrorOutputWait = 5s;
// What is kept of ssh's error output: its first lines are the ones that explain.
constexpr std::size_t kKeptErrorBytes = 65'536;

// Collects what ssh writes to its standard error until it ends or `stop` is set.
std::string read_errors(int fd, const std::atomic<bool>& stop) {
  std::string errors;
  char buffer[4096];
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, 100);
    if (polled < 0 && errno != EINTR) break;
    if (polled <= 0) {
      if (stop) break;
      continue;
    }
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    // Read to the end all the same, so that ssh never blocks on a full pipe.
    const std::size_t kept =
        std::min(static_cast<std::size_t>(count), kKeptErrorBytes - errors.size());
    errors.append(buffer, kept);
  }
  return errors;
}

}  // namespace

LinkAttempt attempt_link(const control::ClientOptions& options, const std::vector<Json>& requests) {
  LinkAttempt attempt;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    attempt.failure = std::string(control::kCannotStartSsh) + "no pipe for its errors";
    return attempt;
  }
  UniqueFd errors_in(fds[0]);
  UniqueFd errors_out(fds[1]);
  std::atomic<bool> stop_reading{false};
  auto errors_read =
      std::async(std::launch::async, [&] { return read_errors(errors_in.get(), stop_reading); });

  control::ClientOptions with_errors = options;
  with_errors.error_output = errors_out.get();
  auto link = control::start_client_link(with_errors);
  errors_out.reset();  // ssh holds the only writing end now
  if (!link) attempt.failure = link.error();
  for (const Json& request : requests) {
    if (attempt.failure) break;
    auto answer = (*link)->request(request, nullptr);
    if (answer) {
      attempt.answers.push_back(std::move(*answer));
    } else {
      attempt.failure = std::move(answer.error());
    }
  }
  // ssh writes why it ended before it exits; its error output ends with it.
  if (attempt.failure) errors_read.wait_for(kErrorOutputWait);
  if (link) link->reset();  // kills and reaps ssh
  stop_reading = true;
  attempt.errors = errors_read.get();
  return attempt;
}

}  // namespace shell
