/*
 * Runs other programs to completion and captures their output, writes and reads whole files, and
 * looks up process states and parent links in /proc. A child's standard output and standard error
 * share one pipe, which the parent drains to its end before it collects the exit status. Temporary
 * directories, a replaced PATH and stopped processes belong to objects whose destructors undo the
 * change. The waiting helpers build on each other: child_reaped uses process_state, which uses
 * read_file and its empty result for a missing file.
 */
#include "tests/support/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

extern char** environ;

namespace test_support {

namespace {
// The error is a parameter because posix_spawnp returns its error code instead of setting errno.
[[noreturn]] void throw_errno(const std::string& what, int error) {
  throw std::runtime_error(what + ": " + std::generic_category().message(error));
}
}  // namespace

ProgramOutput run_program(const std::vector<std::string>& args) {
  if (args.empty()) throw std::runtime_error("run_program: no program");
  int out[2];
  // Close-on-exec keeps both pipe ends out of programs that other threads start meanwhile; an
  // inherited write end would delay the end of file below. The copies made by dup2 on 1 and 2 do
  // not carry the flag.
  if (pipe2(out, O_CLOEXEC) != 0) throw_errno("pipe", errno);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  std::vector<char*> argv;
  // The pointers borrow from `args`, which outlives the spawn.
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent holds this write end, read would never report the end of the output.
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    throw_errno("cannot run " + args[0], spawned);
  }

  ProgramOutput result;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    // An interrupted read is tried again; other read errors end the loop and keep what has arrived
    // so far.
    if (n > 0) {
      result.output.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(out[0]);
  int status = 0;
  // Waiting comes after draining: a child that filled the pipe would block in write and never
  // exit.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string run_checked(const std::vector<std::string>& args, std::vector<int> accepted) {
  auto result = run_program(args);
  for (int code : accepted) {
    if (result.exit_code == code) return result.output;
  }
  std::string command;
  for (const auto& arg : args) command += (command.empty() ? "" : " ") + arg;
  throw std::runtime_error(command + " exited with " + std::to_string(result.exit_code) + ": " +
                           result.output);
}

void write_file(const std::filesystem::path& path, std::string_view content, mode_t mode) {
  // Written beside the target and renamed, so a concurrent reader (sshd, sudo, a running
  // test) never sees half a file.
  const auto temporary = path.parent_path() / ("." + path.filename().string() + ".tmp" +
                                               std::to_string(getpid()));
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
    // The stream destructor swallows write errors, so the flush is done here, where a full disk
    // can still be reported.
    if (!file.flush()) throw std::runtime_error("cannot write " + temporary.string());
  }
  // The mode is set before the rename, so the file has its final permissions once it appears under
  // its real name.
  if (chmod(temporary.c_str(), mode) != 0) throw_errno("chmod " + temporary.string(), errno);
  std::filesystem::rename(temporary, path);
}

// A file that cannot be opened reads as an empty string, without an exception.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string shell_quote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // Inside single quotes nothing can be escaped, so the quote is closed, a backslashed one
      // added and a new one opened: it's becomes 'it'\''s'.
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
  // mkdtemp replaces the X characters in place, so `pattern` then holds the real path.
  if (mkdtemp(pattern.data()) == nullptr) throw_errno("mkdtemp", errno);
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ScopedPath::ScopedPath(const std::string& path) {
  if (const char* old = std::getenv("PATH")) {
    // Copied, because setenv may invalidate the pointer that getenv returned.
    saved_ = old;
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

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Tested before the clock, so the condition is tried at least once, even with a timeout of
    // zero, and once more after the last sleep.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

char process_state(pid_t pid) {
  // /proc/<pid>/stat: "pid (comm) S …"; comm may hold spaces and parentheses, so the state
  // is the first field after the last ')'.
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const auto close_paren = stat.rfind(')');
  // In "42 (a) b) S 1" the last parenthesis is at index 8 and the state at 10. An empty text, from
  // a process that is gone, ends here with 0.
  if (close_paren == std::string::npos || close_paren + 2 >= stat.size()) return 0;
  return stat[close_paren + 2];
}

bool child_reaped(pid_t pid) {
  siginfo_t info{};
  // WNOWAIT leaves a zombie in place for its real waiter. A child that is running or not yet
  // collected makes waitid succeed, so ECHILD means there is nothing left to wait for.
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0 &&
         errno == ECHILD && process_state(pid) == 0;
}

std::vector<pid_t> descendants(pid_t root) {
  std::vector<pid_t> found{root};
  // The list grows while it is walked, so grandchildren are reached in turn; an index stays valid
  // where push_back would invalidate an iterator.
  for (std::size_t i = 0; i < found.size(); ++i) {
    const std::filesystem::path tasks = "/proc/" + std::to_string(found[i]) + "/task";
    // A process that exits during the walk has no task directory, which gives an empty range here.
    std::error_code ignored;
    for (const auto& task : std::filesystem::directory_iterator(tasks, ignored)) {
      std::ifstream children(task.path() / "children");
      for (pid_t child; children >> child;) found.push_back(child);
    }
  }
  // The root was only the seed of the walk.
  found.erase(found.begin());
  return found;
}

Silenced::Silenced(pid_t root) : stopped_(descendants(root)) {
  for (const pid_t pid : stopped_) ::kill(pid, SIGSTOP);
}

Silenced::~Silenced() {
  for (const pid_t pid : stopped_) ::kill(pid, SIGCONT);
}

}  // namespace test_support
