/*
 * Forks and executes a program under one deadline that covers both reading its output and waiting
 * for its exit. The parent first drains the pipe, if there is one, then polls for the exit, and on
 * timeout kills the whole process group. The exit status starts at -1 and is set only after a
 * normal exit in time.
 */
#include "host/run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace host {

namespace {
constexpr std::size_t kOutputBytes = 8192;
}

RunResult run_program(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                      bool capture_output) {
  RunResult result;
  if (argv.empty()) return result;
  int pipe_fds[2] = {-1, -1};
  // Close-on-exec drops the pipe's original ends in the program, which keeps only the copies that
  // dup2 makes as its output.
  if (capture_output && ::pipe2(pipe_fds, O_CLOEXEC) != 0) return result;
  std::vector<char*> args;
  // Built before the fork, so the child need not allocate memory.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) {
    if (capture_output) {
      ::close(pipe_fds[0]);
      ::close(pipe_fds[1]);
    }
    return result;
  }
  if (pid == 0) {
    ::setpgid(0, 0);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    const int out = capture_output ? pipe_fds[1] : null;
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::signal(SIGPIPE, SIG_DFL);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::setpgid(pid, pid);
  // Means only that the fork worked: a program that cannot be executed counts as started and exits
  // with 127.
  result.started = true;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto remaining = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                 std::chrono::steady_clock::now());
  };
  if (capture_output) {
    ::close(pipe_fds[1]);
    char buffer[1024];
    while (true) {
      const auto left = remaining();
      if (left.count() <= 0) {
        result.timed_out = true;
        break;
      }
      pollfd fd{pipe_fds[0], POLLIN, 0};
      const int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) continue;
      const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // every writer has closed it
      // Output over the limit is still read, then dropped, so the program does not block on a full
      // pipe. With 8000 bytes held and 1024 read, 192 are kept.
      const std::size_t room = kOutputBytes - std::min(kOutputBytes, result.output.size());
      result.output.append(buffer, std::min(room, static_cast<std::size_t>(n)));
    }
    ::close(pipe_fds[0]);
  }
  int status = 0;
  while (true) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return result;
    if (result.timed_out || remaining().count() <= 0) {
      result.timed_out = true;
      ::kill(-pid, SIGKILL);
      // Reaps the killed child, which would otherwise stay as a zombie.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    ::usleep(2000);
  }
  if (!result.timed_out && WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  return result;
}

}  // namespace host
