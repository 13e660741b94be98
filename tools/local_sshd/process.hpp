// Small process and file helpers for tests. Failures throw std::runtime_error: a test that
// cannot set up its world should stop right there, and gtest reports the text.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// How a child's standard stream is connected.
enum class Stream { kInherit, kNull, kPipe };

struct SpawnOptions {
  Stream input = Stream::kNull;
  Stream output = Stream::kPipe;
  // Standard error goes where standard output goes (else it is inherited).
  bool errors_to_output = false;
  // When set, standard output is appended to this file instead.
  std::optional<std::filesystem::path> output_file{};
  // A new process group led by the child, so kill() reaches everything it starts.
  bool own_process_group = false;
  // A descriptor of ours that the child keeps under the same number (e.g. Xvfb -displayfd).
  int pass_fd = -1;
  // NAME=value entries added to this process's environment for the child (replacing any entry
  // of the same name).
  std::vector<std::string> environment{};
};

// A child process with its standard streams on pipes to us as asked. args[0] is looked up on
// PATH. Throws when it cannot be started; on destruction a child still running is killed and
// reaped.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args, const SpawnOptions& options = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // Our ends of the pipes, -1 where there is none.
  int input() const { return input_; }
  int output() const { return output_; }

  void write_all(std::string_view bytes);
  // Closes our end of its input, so that it sees end of file.
  void close_input();
  // Reads standard output up to and including the next LF (or to end of output).
  std::string read_line();
  // Reads standard output to its end.
  std::string read_to_end();
  // SIGKILL (to the whole group with own_process_group), then reaps.
  void kill();
  // Whether it has ended (then reaped), without waiting.
  bool exited();
  // Reaps the child; its exit code, -1 when a signal ended it. Later calls return the same.
  int wait();

 private:
  pid_t pid_ = -1;
  bool group_ = false;
  int input_ = -1;
  int output_ = -1;
  std::optional<int> exit_code_;
  std::string pending_;
};

struct ProgramOutput {
  int exit_code = -1;  // -1 when the program ended by a signal
  std::string output;  // standard output and standard error, interleaved
};

// Runs args[0] (looked up on PATH) to completion, with `input` as its standard input.
ProgramOutput run_program(const std::vector<std::string>& args, std::string_view input = {});

// run_program, throwing unless the exit code is one of `accepted`. The message names the
// program and its output, never `input` (it may be a secret).
std::string run_checked(const std::vector<std::string>& args,
                        const std::vector<int>& accepted = {0}, std::string_view input = {});

void write_file(const std::filesystem::path& path, std::string_view content, mode_t mode = 0644);
std::string read_file(const std::filesystem::path& path);

// A single-quoted word for /bin/sh.
std::string shell_quote(std::string_view text);

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it on destruction.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "console-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Replaces PATH for the lifetime of the object. Not thread-safe: set it up before starting
// the threads that spawn programs.
class ScopedPath {
 public:
  explicit ScopedPath(const std::string& path);
  ~ScopedPath();
  ScopedPath(const ScopedPath&) = delete;
  ScopedPath& operator=(const ScopedPath&) = delete;

  // `dir` in front of the current PATH.
  static std::string prepended(const std::filesystem::path& dir);

 private:
  std::string saved_;
  bool had_ = false;
};

// Polls `condition` every few milliseconds until it holds or the time is up; for effects that
// another process or thread brings about a moment later (a killed child turning zombie).
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(5));

// State of a process as /proc shows it: 'R', 'S', 'Z', …, or 0 when there is no such process.
char process_state(pid_t pid);

// Whether a child of this process has been reaped: it is no longer ours to wait for, and
// /proc no longer lists it. Never reaps anything itself.
bool child_reaped(pid_t pid);

// Every process below `root` (children, their children, …), through the parent links that
// /proc shows.
std::vector<pid_t> descendants(pid_t root);

// Stops every process below `root` (SIGSTOP) and lets them go on (SIGCONT) when destroyed: to
// a peer, a server whose connections are held this way has gone silent, with its connections
// still open.
class Silenced {
 public:
  explicit Silenced(pid_t root);
  ~Silenced();
  Silenced(const Silenced&) = delete;
  Silenced& operator=(const Silenced&) = delete;

  const std::vector<pid_t>& stopped() const { return stopped_; }

 private:
  std::vector<pid_t> stopped_;
};

}  // namespace test_support
