#include "control/client.hpp"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <system_error>
#include <utility>

#include "common/atomic_file.hpp"
#include "common/secure_wipe.hpp"
#include "common/spawn.hpp"
#include "common/unique_fd.hpp"
#include "common/worker.hpp"
#include "control/framing.hpp"

namespace control {

namespace {

std::string system_text(int error) { return std::generic_category().message(error); }

using common::UniqueFd;

// A read from a dead child's pipe is an ordinary end of stream, but a write to it raises
// SIGPIPE, whose default action ends the whole process. The worker thread therefore keeps
// SIGPIPE blocked for its whole life, so a write fails with EPIPE instead, and takes any
// signal that write left pending off the thread before going on. Nothing process-wide is
// changed.
void block_sigpipe_on_this_thread() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void discard_pending_sigpipe() {
  sigset_t pending;
  sigpending(&pending);
  if (sigismember(&pending, SIGPIPE) != 1) return;
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  const timespec no_wait{0, 0};
  while (sigtimedwait(&set, nullptr, &no_wait) < 0 && errno == EINTR) {
  }
}

Status write_all(int fd, std::string_view bytes) {
  auto written = common::write_all(fd, bytes);
  if (written) return {};
  if (written.error() == 0) return common::fail(kWriteAcceptedNothing);
  if (written.error() == EPIPE) discard_pending_sigpipe();
  return common::fail(system_text(written.error()));
}

// The reader's source: one read of the child's output. The descriptor lives as long as the
// reader (the ReadSome function has to be copyable, hence the shared owner).
ReadSome pipe_reader(UniqueFd output) {
  auto fd = std::make_shared<UniqueFd>(std::move(output));
  return [fd](char* buffer, std::size_t capacity) -> Result<std::size_t> {
    for (;;) {
      const ssize_t count = ::read(fd->get(), buffer, capacity);
      if (count >= 0) return static_cast<std::size_t>(count);
      // An interrupted read has failed at nothing; anything else ends the exchange.
      if (errno != EINTR) return common::fail(system_text(errno));
    }
  };
}

// Serves jobs until the queue closes or an exchange fails; then the child sees the end of its
// input, later posts are refused, and the output pipe closes with the reader.
void run_client_worker(common::Receiver<detail::ClientJob> jobs, UniqueFd input,
                       LineReader output) {
  block_sigpipe_on_this_thread();
  while (auto job = jobs.receive()) {
    const Status written = write_all(input.get(), job->line.text);
    common::secure_wipe(job->line.text);
    Result<Json> result = written ? read_response(output, job->progress, job->reply_limit)
                                  : Result<Json>(common::fail(written.error()));
    if (!result) {
      // Stop before answering: once the requester holds the failure, its next request must
      // find the queue closed ("SSH session closed"), not be queued and then dropped.
      input.reset();
      jobs.close();
    }
    const bool failed = !result.has_value();
    job->reply.send(std::move(result));  // dropped when the requester stopped waiting
    if (failed) return;
  }
}

struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};

Result<Pipe> make_pipe() {
  int fds[2];
  // Close-on-exec, so no other child spawned meanwhile keeps our ends open; the spawn's dup2
  // gives ssh its own copies without the flag.
  if (pipe2(fds, O_CLOEXEC) != 0) return common::fail(system_text(errno));
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

}  // namespace

std::string_view ClientOptions::default_host() { return CONSOLE_DEFAULT_HOST; }

std::vector<std::string> client_arguments(std::string_view host) {
  return {"-T",
          "-o",
          "BatchMode=yes",
          "-o",
          "StrictHostKeyChecking=yes",
          "-o",
          "ConnectTimeout=8",
          "-o",
          "ServerAliveInterval=5",
          "-o",
          "ServerAliveCountMax=2",
          std::string(kOperatorUser) + "@" + std::string(host),
          std::string(kSudoToolCommand)};
}

Status check_host_name(std::string_view host) {
  if (host.empty()) return common::fail("it is empty");
  if (host.front() == '-') {
    return common::fail("it begins with \"-\", which ssh would read as an option");
  }
  for (const char c : host) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f) {
      return common::fail("it contains a space or a control character");
    }
    if (c == '@') {
      return common::fail("it contains \"@\": the console always logs in as " +
                          std::string(kOperatorUser) + ", so give the host alone");
    }
    if (std::string_view("'`\"$\\;&<>|(){}").find(c) != std::string_view::npos) {
      return common::fail(std::string("it contains \"") + c +
                          "\", which a shell would read where ssh passes the name on");
    }
  }
  return {};
}

namespace detail {

WipedLine::~WipedLine() { common::secure_wipe(text); }

ChildProcess::~ChildProcess() {
  kill();
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  if (pidfd_ >= 0) ::close(pidfd_);
}

void ChildProcess::kill() const {
  if (pidfd_ >= 0) {
    ::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
  } else {
    ::kill(pid_, SIGKILL);
  }
}

}  // namespace detail

Link::Client::Client(common::Sender<detail::ClientJob> jobs,
                     std::unique_ptr<detail::ChildProcess> child,
                     std::chrono::steady_clock::duration reply_timeout)
    : jobs_(std::move(jobs)), child_(std::move(child)), reply_timeout_(reply_timeout) {}

Link::Client::~Client() {
  child_.reset();  // kill, reap, close the process descriptor
  jobs_.close();
}

Result<Json> Link::Client::request(const Json& value, const Progress& progress) {
  auto line = encode_request(value);
  if (!line) return common::fail(std::move(line.error()));
  auto [reply_sender, reply] = common::make_channel<Result<Json>>();
  if (!jobs_.send({detail::WipedLine(std::move(*line)), std::move(reply_sender), progress,
                   reply_limit_for(value)})) {
    return common::fail(kSshSessionClosed);
  }
  auto [status, result] = reply.receive_until(std::chrono::steady_clock::now() + reply_timeout_);
  if (status == common::ReceiveStatus::kValue) return std::move(*result);
  // The link stays where it is; its worker meets the end of the killed child's output, sends
  // into the abandoned reply queue and stops.
  child_->kill();
  return common::fail(kSshTimedOutOrClosed);
}

Result<std::unique_ptr<Link::Client>> start_client_link(const ClientOptions& options) {
  auto cannot_start = [](const std::string& reason) {
    return common::fail(std::string(kCannotStartSsh) + reason);
  };
  auto input = make_pipe();
  if (!input) return cannot_start(input.error());
  auto output = make_pipe();
  if (!output) return cannot_start(output.error());

  std::vector<std::string> args = client_arguments(options.host);
  args.insert(args.begin(), options.program);
  std::vector<char*> argv;
  argv.reserve(args.size());
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // ssh gets its pipes and standard error and no other descriptor of ours.
  const auto spawned = common::spawn_child(
      argv.data(), /*search_path=*/true, [&](posix_spawn_file_actions_t& actions) {
        int error = posix_spawn_file_actions_adddup2(&actions, input->read_end.get(), 0);
        if (error == 0)
          error = posix_spawn_file_actions_adddup2(&actions, output->write_end.get(), 1);
        if (error == 0) {
          error = options.error_output >= 0
                      ? posix_spawn_file_actions_adddup2(&actions, options.error_output, 2)
                      : posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        }
        return error;
      });
  if (!spawned) return cannot_start(system_text(spawned.error()));
  const pid_t pid = *spawned;
  input->read_end.reset();
  output->write_end.reset();

  // Where there is no pidfd (kernels before 5.3) the pid is used; it cannot be recycled
  // before we reap it.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  auto child = std::make_unique<detail::ChildProcess>(pid, pidfd);

  auto [jobs, queue] = common::make_channel<detail::ClientJob>();
  struct WorkerArguments {
    common::Receiver<detail::ClientJob> queue;
    UniqueFd input;
    LineReader output;
  };
  // std::function needs a copyable callable; the worker takes the arguments out once.
  auto arguments = std::make_shared<WorkerArguments>(
      WorkerArguments{std::move(queue), std::move(input->write_end),
                      LineReader(pipe_reader(std::move(output->read_end)))});
  const Status started = common::run_detached([arguments] {
    run_client_worker(std::move(arguments->queue), std::move(arguments->input),
                      std::move(arguments->output));
  });
  // Without its worker the link could serve nothing: the child is killed and reaped as the
  // start fails with the system's description.
  if (!started) return common::fail(started.error());
  return std::make_unique<Link::Client>(std::move(jobs), std::move(child), options.reply_timeout);
}

}  // namespace control
