// Small process and file helpers for tests. Failures throw std::runtime_error: a test that
// cannot set up its world should stop right there, and gtest reports the text.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

struct ProgramOutput {
  int exit_code = -1;   // -1 when the program ended by a signal
  std::string output;   // standard output and standard error, interleaved
};

// Runs args[0] (looked up on PATH) to completion, with standard input from /dev/null.
ProgramOutput run_program(const std::vector<std::string>& args);

// run_program, throwing unless the exit code is one of `accepted`.
std::string run_checked(const std::vector<std::string>& args, std::vector<int> accepted = {0});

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
