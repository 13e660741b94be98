// Link::Client: the control link through the user's own system ssh client. The ssh child runs
// gui-session on the default host; one client worker thread alone reads and writes its pipes,
// fed through a job queue, and each request waits for its reply for a bounded time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/channel.hpp"
#include "control/link.hpp"

namespace control {

inline constexpr std::string_view kSshTimedOutOrClosed = "Existing SSH session timed out or closed";
inline constexpr std::string_view kCannotStartSsh = "Cannot start existing SSH client: ";
inline constexpr std::string_view kWriteAcceptedNothing = "failed to write whole buffer";

inline constexpr std::chrono::seconds kReplyTimeout{15};

struct ClientOptions {
  // Looked up through PATH unless it holds a slash.
  std::string program = "ssh";
  // The SSH server name; the login target is "yrn@" + host.
  std::string host = std::string(default_host());
  std::chrono::steady_clock::duration reply_timeout = kReplyTimeout;
  // A descriptor of the caller's that receives ssh's standard error; -1 (the console's way)
  // sends it to the null device. The caller keeps and closes its own copy.
  int error_output = -1;

  // The build's default host (the CONSOLE_DEFAULT_HOST setting).
  static std::string_view default_host();
};

// The 13 arguments ssh is started with, after the program name.
std::vector<std::string> client_arguments(std::string_view host);

// Whether `host` can stand after "yrn@" in the login target without changing what ssh does
// beyond choosing the server: not empty, no leading "-" (ssh would read an option), no space
// or control character, no "@" (the login user is always yrn), and none of the characters a
// shell gives meaning to, since ssh hands the name to a shell where the user's configuration
// puts it into ProxyCommand or LocalCommand. The error says what is wrong with it.
Status check_host_name(std::string_view host);

namespace detail {
// A request line that wipes its bytes, whole capacity included, on every path out: written,
// refused by a closed queue, or dropped with a queue that closed before the worker took it.
struct WipedLine {
  std::string text;
  WipedLine() = default;
  explicit WipedLine(std::string line) : text(std::move(line)) {}
  WipedLine(WipedLine&&) noexcept = default;
  WipedLine& operator=(WipedLine&&) noexcept = default;
  ~WipedLine();
};

// One bridge job: the line, where its reply goes, the requester's progress callback and the
// longest reply line the worker reads for it.
struct ClientJob {
  WipedLine line;
  common::Sender<Result<Json>> reply;
  Progress progress;
  std::size_t reply_limit = 0;
};

// The ssh child: its process id and, where the kernel offers one, a process file descriptor,
// so the kill can never reach a recycled pid.
class ChildProcess {
 public:
  ChildProcess(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();  // kill, reap, close

  pid_t pid() const { return pid_; }
  void kill() const;  // SIGKILL; a failure (already ended) is ignored

 private:
  pid_t pid_;
  int pidfd_;
};
}  // namespace detail

class Link::Client final : public Link {
 public:
  Client(common::Sender<detail::ClientJob> jobs, std::unique_ptr<detail::ChildProcess> child,
         std::chrono::steady_clock::duration reply_timeout);
  // Discarding the link: kill and reap the child, then close the job queue so an idle worker
  // stops (a busy one meets the end of the child's output and stops after answering).
  ~Client() override;

  Result<Json> request(const Json& value, const Progress& progress) override;

  // The ssh child's process id; reaped once this link is discarded.
  pid_t pid() const { return child_->pid(); }

 private:
  common::Sender<detail::ClientJob> jobs_;
  std::unique_ptr<detail::ChildProcess> child_;
  std::chrono::steady_clock::duration reply_timeout_;
};

// Spawns ssh with client_arguments(options.host), standard input and output on pipes and
// standard error on /dev/null (or options.error_output), and starts its client worker. Succeeds as
// soon as the process runs; whether the login worked shows in the first exchange.
Result<std::unique_ptr<Link::Client>> start_client_link(const ClientOptions& options = {});

}  // namespace control
