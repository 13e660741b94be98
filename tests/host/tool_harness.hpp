// gui-session as a program over its pipes, and consoles talking to it the way the page does:
// for the tests that run the tool. HOST_TOOL_PROGRAM names the program to run.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/json.hpp"

namespace host_test {

using common::Json;

// gui-session started with the given options (and NAME=value entries added to its
// environment; `in_child` runs in the child just before the program starts), its standard
// input and output as pipes.
class Tool {
 public:
  explicit Tool(std::vector<std::string> args, std::vector<std::string> environment = {},
                const std::function<void()>& in_child = {}) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      for (std::string& entry : environment) ::putenv(entry.data());
      if (in_child) in_child();
      args.insert(args.begin(), HOST_TOOL_PROGRAM);
      std::vector<char*> argv;
      argv.reserve(args.size());
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~Tool() {
    close_input();
    ::close(from_);
    if (pid_ > 0) {  // never -1: kill(-1, …) would signal every process
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  void write(const std::string& bytes) {
    ASSERT_EQ(::write(to_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void close_input() {
    if (to_ >= 0) ::close(to_);
    to_ = -1;
  }
  // The next line, waiting at most 10 s for it; empty at end of output.
  std::string line() {
    while (true) {
      if (const auto lf = buffer_.find('\n'); lf != std::string::npos) {
        std::string line = buffer_.substr(0, lf);
        buffer_.erase(0, lf + 1);
        return line;
      }
      pollfd fd{from_, POLLIN, 0};
      if (::poll(&fd, 1, 10'000) <= 0) return "(no answer within 10 s)";
      char chunk[65536];
      const ssize_t n = ::read(from_, chunk, sizeof chunk);
      if (n <= 0) return {};
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  Json request(const Json& value) {
    write(common::compact_json(value) + "\n");
    return Json::parse(line());
  }
  pid_t pid() const { return pid_; }
  int exit_code() {
    close_input();
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  std::string buffer_;
};

// One console on a tool: its instance, its sequence and the menu it saw last.
struct Console {
  Console(Tool& on, std::string name) : tool(on), instance(std::move(name)) {}
  Tool& tool;
  std::string instance;
  long long sequence = 0;
  Json menu;

  Json poll() {
    const Json answer = tool.request({{"op", "session"}});
    menu = answer["value"]["menu"];
    return answer["value"];
  }
  // Sends an action (with the event's other fields) on the menu seen last, without waiting for
  // the answer.
  void send(const std::string& action, Json fields = Json::object()) {
    if (menu.is_null()) poll();
    fields["action"] = action;
    fields["instance"] = instance;
    fields["sequence"] = ++sequence;
    fields["context"] = menu["context"];
    tool.write(common::compact_json({{"op", "session"}, {"event", std::move(fields)}}) + "\n");
  }
  // The answer to the event sent last.
  Json answer() {
    const Json answer = Json::parse(tool.line());
    menu = answer["value"]["menu"];
    return answer["value"];
  }
  Json act(const std::string& action, Json fields = Json::object()) {
    send(action, std::move(fields));
    return answer();
  }
};

// From the room to the Apply row of the settings page.
const char* const kToApplyRow[] = {"down", "down", "down",    "down", "confirm",
                                   "down", "down", "confirm", "down", "down"};

// Walks a console to the settings page and presses Apply.
inline Json apply(Console& console) {
  for (const char* action : kToApplyRow) console.act(action);
  return console.act("confirm");
}

// The session response's error, while it is `text`: the page shows it in the notice line.
inline bool shows(const Json& value, const std::string& text) {
  return value.value("error", Json()) == text;
}

}  // namespace host_test
