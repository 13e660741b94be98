#include "host/effects/run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "common/unique_fd.hpp"
#include "host/system/account.hpp"

namespace host {

namespace {

constexpr std::size_t kOutputBytes = 8192;
// Without a process descriptor (a kernel or sandbox that refuses pidfd_open) the child's end is
// looked for this often.
constexpr int kExitCheckMs = 5;

common::UniqueFd pidfd_of(pid_t pid) {
#ifdef SYS_pidfd_open
  return common::UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
  (void)pid;
  return common::UniqueFd();
#endif
}

// Appends what the pipe holds, up to the output limit (the rest is read and dropped, so that a
// talkative program never blocks on a full pipe). False once every writer has closed it.
bool read_available(int fd, std::string& output) {
  char buffer[4096];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == EAGAIN;
    if (n == 0) return false;
    const std::size_t room = kOutputBytes - std::min(kOutputBytes, output.size());
    output.append(buffer, std::min(room, static_cast<std::size_t>(n)));
  }
}

// Closes every descriptor above standard error, whatever the tool inherited (from sshd, sudo).
void close_inherited() {
  if (::syscall(SYS_close_range, 3U, ~0U, 0U) == 0) return;
  const long limit = std::min(::sysconf(_SC_OPEN_MAX), 65536L);
  for (int fd = 3; fd < limit; ++fd) ::close(fd);
}

}  // namespace

std::vector<std::string> child_environment() {
  const auto account = find_account(::geteuid());
  const std::string name = account ? account->name : std::to_string(::geteuid());
  return {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + (account ? account->home : "/"),
          "LANG=C.UTF-8", "USER=" + name, "LOGNAME=" + name};
}

RunResult run_program(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                      bool capture_output) {
  RunResult result;
  if (argv.empty()) return result;
  int pipe_fds[2] = {-1, -1};
  if (capture_output && ::pipe2(pipe_fds, O_CLOEXEC) != 0) return result;
  common::UniqueFd output_end(pipe_fds[0]);
  common::UniqueFd input_end(pipe_fds[1]);
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // Made before the fork: the child only calls what is safe between fork and exec.
  std::vector<std::string> environment = child_environment();
  std::vector<char*> env;
  env.reserve(environment.size() + 1);
  for (std::string& entry : environment) env.push_back(entry.data());
  env.push_back(nullptr);

  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return result;
  if (pid == 0) {
    ::setpgid(0, 0);
    // A program of ours ends with us: a tool killed in the middle of an Apply leaves no hook
    // running on behind the state that says the Apply did not finish.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    const int out = capture_output ? pipe_fds[1] : null;
    ::dup2(out, 1);
    ::dup2(out, 2);
    close_inherited();
    for (const int reset : {SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU}) ::signal(reset, SIG_DFL);
    ::execve(args[0], args.data(), env.data());
    ::_exit(127);
  }
  ::setpgid(pid, pid);
  result.started = true;
  input_end.reset();
  if (output_end) ::fcntl(output_end.get(), F_SETFL, O_NONBLOCK);
  const common::UniqueFd process = pidfd_of(pid);
  const auto deadline = std::chrono::steady_clock::now() + timeout;

  // The program's end is its own exit, not the end of its output: a background child that
  // keeps the output open is not waited for. Output is read while the program runs and then
  // what is left in the pipe, at most kOutputBytes.
  int status = 0;
  bool exited = false;
  while (!exited) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      exited = true;
      break;
    }
    if (done < 0 && errno != EINTR) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      ::kill(-pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    pollfd fds[2];
    nfds_t count = 0;
    if (process) fds[count++] = {process.get(), POLLIN, 0};
    if (output_end) fds[count++] = {output_end.get(), POLLIN, 0};
    const int wait_ms = process ? static_cast<int>(left.count())
                                : static_cast<int>(std::min<long long>(left.count(), kExitCheckMs));
    if (::poll(fds, count, wait_ms) > 0 && output_end &&
        !read_available(output_end.get(), result.output)) {
      output_end.reset();  // every writer has closed it; the exit is still to come
    }
  }
  if (output_end) read_available(output_end.get(), result.output);
  if (exited && WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  return result;
}

}  // namespace host
