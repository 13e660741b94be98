// A program on two pipes, for the benchmarks that talk to gui-session line by line.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

// Starts a program with its standard input and output on two pipes and exchanges single lines with
// it, blocking the calling thread. The constructor spawns, round_trip() writes a line and reads to
// the answer's LF, and the destructor kills and reaps the child. Calls on one object must not
// overlap, since answers are matched to requests by order alone.
extern char** environ;

namespace bench {

// A program on two pipes, one line out and one line back per round trip.
class LineChild {
 public:
  explicit LineChild(std::vector<std::string> argv) {
    int in[2], out[2];
    // Close-on-exec keeps these ends out of children spawned later; the copies that adddup2 makes
    // on 0 and 1 stay open.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) {
      throw std::runtime_error("spawn " + argv[0]);
    }
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends; while it held out[1], read() would never report the end
    // of output.
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  ~LineChild() {
    close(input_);
    close(output_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  LineChild(const LineChild&) = delete;
  LineChild& operator=(const LineChild&) = delete;
  pid_t pid() const { return pid_; }
  std::string round_trip(const std::string& line) {
    if (write(input_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      throw std::runtime_error("write");
    }
    std::string answer;
    char buffer[65536];
    // An answer may arrive in several pieces, so reading goes on until the last byte is LF.
    while (answer.empty() || answer.back() != '\n') {
      const ssize_t n = read(output_, buffer, sizeof buffer);
      if (n <= 0) throw std::runtime_error("the program ended");
      answer.append(buffer, static_cast<std::size_t>(n));
    }
    return answer;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
};

}  // namespace bench
