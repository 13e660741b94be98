/*
 * Runs child processes and offers helpers for files, PATH and watching processes through /proc.
 * Child turns its options into posix_spawn actions, keeps the parent's pipe ends and stores the
 * exit code once the process has been reaped; after that it sends no more signals. run_program
 * takes one Child from input through output to exit, and run_checked turns an unaccepted exit code
 * into an exception.
 */
#include "tools/local_sshd/process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

extern char** environ;

namespace test_support {

namespace {
// The error number is a parameter because the posix_spawn family returns it instead of setting
// errno.
[[noreturn]] void throw_errno(const std::string& what, int error) {
  throw std::runtime_error(what + ": " + std::generic_category().message(error));
}
}  // namespace

namespace {

// posix_spawn's set-up calls fail only for want of memory or a bad descriptor; either way the
// child must not start with the wrong streams.
void check_spawn_call(int result, const char* what) {
  if (result != 0) throw_errno(what, result);
}

// Collects what the child does between its creation and the start of the program. The actions run
// in the order they were added, so the constructor of Child depends on the order of its calls.
struct SpawnActions {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attributes{};
  SpawnActions() {
    check_spawn_call(posix_spawn_file_actions_init(&actions), "posix_spawn_file_actions_init");
    check_spawn_call(posix_spawnattr_init(&attributes), "posix_spawnattr_init");
  }
  ~SpawnActions() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  void open(int fd, const char* path, int flags) {
    check_spawn_call(posix_spawn_file_actions_addopen(&actions, fd, path, flags, 0644),
                     "posix_spawn_file_actions_addopen");
  }
  void dup2(int from, int to) {
    check_spawn_call(posix_spawn_file_actions_adddup2(&actions, from, to),
                     "posix_spawn_file_actions_adddup2");
  }
};

// Holds two descriptor numbers and does not close them: Child's constructor closes the child's end
// and hands the other to input_ or output_.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    // Close-on-exec keeps both original ends out of the new program; the copies that dup2 makes on
    // 0 and 1 lack the flag and survive. A child that inherited the write end of its own input
    // would never see that input end.
    if (pipe2(fds, O_CLOEXEC) != 0) throw_errno("pipe", errno);
    read = fds[0];
    write = fds[1];
  }
};

// The reset to -1 makes a second call harmless, as when close_input is followed by the destructor.
void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

Child::Child(const std::vector<std::string>& args, const SpawnOptions& options)
    : group_(options.own_process_group) {
  if (args.empty()) throw std::runtime_error("Child: no program");
  SpawnActions spawn;
  std::optional<Pipe> in;
  std::optional<Pipe> out;
  if (options.input == Stream::kPipe) {
    in.emplace();
    spawn.dup2(in->read, 0);
  } else if (options.input == Stream::kNull) {
    spawn.open(0, "/dev/null", O_RDONLY);
  }
  // A file takes precedence over options.output, and its earlier content is kept because writes
  // append.
  if (options.output_file) {
    spawn.open(1, options.output_file->c_str(), O_WRONLY | O_APPEND | O_CREAT);
  } else if (options.output == Stream::kPipe) {
    out.emplace();
    spawn.dup2(out->write, 1);
  } else if (options.output == Stream::kNull) {
    spawn.open(1, "/dev/null", O_WRONLY);
  }
  // Has to follow the set-up of descriptor 1: added earlier, it would copy the inherited output
  // instead of the file or pipe.
  if (options.errors_to_output) spawn.dup2(1, 2);
  // dup2 onto the same number clears close-on-exec: the child keeps this one.
  if (options.pass_fd >= 0) spawn.dup2(options.pass_fd, options.pass_fd);
  if (group_) {
    check_spawn_call(posix_spawnattr_setflags(&spawn.attributes, POSIX_SPAWN_SETPGROUP),
                     "posix_spawnattr_setflags");
    // Group 0 means a new group numbered like the child's pid, which is what lets kill() address
    // it as -pid_.
    check_spawn_call(posix_spawnattr_setpgroup(&spawn.attributes, 0), "posix_spawnattr_setpgroup");
  }

  std::vector<char*> argv;
  argv.reserve(args.size());
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view existing(*entry);
    // True if extra sets the same variable as this entry. For "PATH=/x" name_end is 4, so the five
    // characters "PATH=" are compared and "PATHS=1" does not match. An extra without '=' replaces
    // nothing, since no entry is longer than npos.
    const auto replaced = [&](const std::string& extra) {
      const auto name_end = extra.find('=');
      return existing.size() > name_end &&
             existing.substr(0, name_end + 1) == std::string_view(extra).substr(0, name_end + 1);
    };
    if (std::none_of(options.environment.begin(), options.environment.end(), replaced)) {
      envp.push_back(*entry);
    }
  }
  for (const std::string& extra : options.environment)
    envp.push_back(const_cast<char*>(extra.c_str()));
  envp.push_back(nullptr);
  const int spawned =
      posix_spawnp(&pid_, argv[0], &spawn.actions, &spawn.attributes, argv.data(), envp.data());
  // The parent drops its copies of the child's ends whether or not the spawn worked. If it kept
  // the write end of the output pipe, read_to_end would never see the end.
  if (in) {
    close_fd(in->read);
    input_ = in->write;
  }
  if (out) {
    close_fd(out->write);
    output_ = out->read;
  }
  // A throwing constructor gets no destructor call, so the remaining pipe ends are closed here.
  if (spawned != 0) {
    close_fd(input_);
    close_fd(output_);
    pid_ = -1;
    throw_errno("cannot run " + args[0], spawned);
  }
}

// A child whose exit code was never collected is killed and reaped here, so it leaves no zombie.
Child::~Child() {
  close_fd(input_);
  if (!exit_code_) kill();
  close_fd(output_);
}

void Child::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(input_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw_errno("write to the child", errno);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void Child::close_input() { close_fd(input_); }

// Returns the line with its newline; bytes read beyond it wait in pending_. If the child writes
// "a\nb" and ends, the calls give "a\n", "b" and then an empty string, which marks the end.
std::string Child::read_line() {
  char buffer[8192];
  for (;;) {
    if (const auto end = pending_.find('\n'); end != std::string::npos) {
      std::string line = pending_.substr(0, end + 1);
      pending_.erase(0, end + 1);
      return line;
    }
    const ssize_t n = ::read(output_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::exchange(pending_, {});
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

std::string Child::read_to_end() {
  // Starts with what read_line had read ahead, so the two can be mixed without losing bytes.
  std::string text = std::exchange(pending_, {});
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(output_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

// Does nothing once the exit code is known: the child has been reaped and its number may belong to
// another process.
void Child::kill() {
  // pid_ is never -1 here (the constructor throws first), and kill(-1) would reach every process.
  if (exit_code_ || pid_ <= 0) return;
  ::kill(group_ ? -pid_ : pid_, SIGKILL);
  wait();
}

bool Child::exited() {
  if (exit_code_) return true;
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child still runs. A successful call reaps it, so the
  // code must be stored at once.
  if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return true;
}

int Child::wait() {
  if (!exit_code_) {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by a signal is reported as -1, which no normal exit can give.
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return *exit_code_;
}

// Empty input means /dev/null, so a program that reads finds the end at once. Standard error is
// merged into the returned output.
ProgramOutput run_program(const std::vector<std::string>& args, std::string_view input) {
  Child child(args, {.input = input.empty() ? Stream::kNull : Stream::kPipe,
                     .output = Stream::kPipe,
                     .errors_to_output = true});
  if (!input.empty()) {
    // A program may end without reading its input (one that refuses its arguments): the
    // write then fails with EPIPE, and the signal it raises is taken back off this thread
    // instead of ending the test.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigset_t previous;
    // Blocked before the first write, so that a SIGPIPE stays pending on this thread instead of
    // being delivered.
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
    std::string_view rest = input;
    while (!rest.empty()) {
      const ssize_t n = ::write(child.input(), rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    sigset_t pending;
    sigpending(&pending);
    // The pending signal has to be consumed before the old mask returns, or it would be delivered
    // at that moment. The zero timeout keeps this from waiting.
    if (sigismember(&pending, SIGPIPE) == 1) {
      const timespec no_wait{0, 0};
      while (sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // A program that reads to the end of its input would otherwise never finish, and the read
    // below would wait with it.
    child.close_input();
  }
  ProgramOutput result;
  // Output is drained before the wait, because a child blocked on a full pipe would never exit.
  result.output = child.read_to_end();
  result.exit_code = child.wait();
  return result;
}

std::string run_checked(const std::vector<std::string>& args, const std::vector<int>& accepted,
                        std::string_view input) {
  auto result = run_program(args, input);
  for (int code : accepted) {
    if (result.exit_code == code) return result.output;
  }
  std::string command;
  for (const auto& arg : args) command += (command.empty() ? "" : " ") + arg;
  throw std::runtime_error(command + " exited with " + std::to_string(result.exit_code) + ": " +
                           result.output);
}

// For "/x/app.conf" the temporary is "/x/.app.conf.tmp" plus the process id. Being in the same
// directory, it can be renamed without crossing file systems.
void write_file(const std::filesystem::path& path, std::string_view content, mode_t mode) {
  // Written beside the target and renamed, so a concurrent reader (sshd, sudo, a running
  // test) never sees half a file.
  const auto temporary =
      path.parent_path() / ("." + path.filename().string() + ".tmp" + std::to_string(getpid()));
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!file.flush()) throw std::runtime_error("cannot write " + temporary.string());
  }
  // Set before the rename, so the target never appears with another mode; unlike a mode given at
  // creation, chmod ignores the umask.
  if (chmod(temporary.c_str(), mode) != 0) throw_errno("chmod " + temporary.string(), errno);
  std::filesystem::rename(temporary, path);
}

// A file that cannot be opened gives an empty string, not an error; process_state relies on this
// for a process that is gone.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Nothing is special to the shell inside single quotes except the quote itself, so each one closes
// the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string shell_quote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

TempDir::TempDir(std::string_view prefix) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/" +
                        std::string(prefix) + ".XXXXXX";
  // mkdtemp replaces the X characters in place, so pattern holds the real path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw_errno("mkdtemp", errno);
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ScopedPath::ScopedPath(const std::string& path) {
  if (const char* old = std::getenv("PATH")) {
    saved_ = old;
    // Remembers that PATH was set, even if empty, so the destructor can tell restoring it from
    // removing it.
    had_ = true;
  }
  setenv("PATH", path.c_str(), 1);
}

ScopedPath::~ScopedPath() {
  if (had_) {
    setenv("PATH", saved_.c_str(), 1);
  } else {
    unsetenv("PATH");
  }
}

std::string ScopedPath::prepended(const std::filesystem::path& dir) {
  const char* old = std::getenv("PATH");
  return dir.string() + ":" + (old != nullptr ? old : "/usr/bin:/bin");
}

// The condition is tested before the deadline, so it runs at least once even with a zero timeout.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Returns the state letter, or 0 if the process does not exist or its line cannot be parsed.
char process_state(pid_t pid) {
  // /proc/<pid>/stat: "pid (comm) S …"; comm may hold spaces and parentheses, so the state
  // is the first field after the last ')'.
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const auto close_paren = stat.rfind(')');
  if (close_paren == std::string::npos || close_paren + 2 >= stat.size()) return 0;
  return stat[close_paren + 2];
}

// WNOWAIT only looks: a child that has ended but was not collected stays available to its real
// waiter and gives false here. ECHILD alone would also fit a process that was never ours, so /proc
// must show none either.
bool child_reaped(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0 &&
         errno == ECHILD && process_state(pid) == 0;
}

std::vector<pid_t> descendants(pid_t root) {
  std::vector<pid_t> found{root};
  // The list grows while it is walked, so each process found is searched in turn. An index is used
  // because push_back may invalidate iterators.
  for (std::size_t i = 0; i < found.size(); ++i) {
    const std::filesystem::path tasks = "/proc/" + std::to_string(found[i]) + "/task";
    std::error_code ignored;
    // The kernel lists children under the thread that created them, so every thread of the process
    // is read.
    for (const auto& task : std::filesystem::directory_iterator(tasks, ignored)) {
      std::ifstream children(task.path() / "children");
      for (pid_t child; children >> child;) found.push_back(child);
    }
  }
  found.erase(found.begin());
  return found;
}

// Stops the processes below root but not root itself. The list is taken once, and the destructor
// resumes exactly those processes.
Silenced::Silenced(pid_t root) : stopped_(descendants(root)) {
  for (const pid_t pid : stopped_) ::kill(pid, SIGSTOP);
}

Silenced::~Silenced() {
  for (const pid_t pid : stopped_) ::kill(pid, SIGCONT);
}

}  // namespace test_support
