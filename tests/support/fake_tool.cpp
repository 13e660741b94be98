// A stand-in for "ssh … gui-session" in link tests: it reads request lines on standard input
// and answers as its steps say, so tests can produce every framing fault on a real pipe.
//
//   fake_tool [--requests FILE] [--arguments FILE] STEP… [-- ARGUMENT…]
//
// Steps, in order, one per request unless said otherwise:
//   reply:TEXT  read a line, then write TEXT in one write (\n, \r and \\ are decoded)
//   big:N       read a line, then write an N-byte {"ok":true,…} line, LF included, in writes
//               of 8,192 bytes, each only once the previous one has been read from the pipe
//   echo        for every line L until end of input: {"ok":true,"value":L}
//   silent      read lines until end of input and never answer
//   stall       neither read nor answer; wait until killed
// After the last step the tool exits, which closes its output. --requests appends every
// line read, LF included, to FILE before answering it; --arguments writes the arguments after
// "--" to FILE, each followed by a NUL byte.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

std::string requests_path;

void write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(1, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::exit(3);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// One line from standard input, LF included; empty at end of input.
std::string read_line() {
  static std::string pending;
  for (;;) {
    if (const auto newline = pending.find('\n'); newline != std::string::npos) {
      std::string line = pending.substr(0, newline + 1);
      pending.erase(0, newline + 1);
      if (!requests_path.empty()) {
        std::ofstream(requests_path, std::ios::binary | std::ios::app) << line;
      }
      return line;
    }
    char buffer[65536];
    const ssize_t n = read(0, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    pending.append(buffer, static_cast<std::size_t>(n));
  }
}

std::string decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return out;
}

void write_paced(std::size_t total) {
  const std::string head = R"({"ok":true,"value":")";
  const std::string tail = "\"}\n";
  std::string line = head + std::string(total - head.size() - tail.size(), 'x') + tail;
  constexpr std::size_t kChunk = 8'192;
  for (std::size_t offset = 0; offset < line.size(); offset += kChunk) {
    write_all(std::string_view(line).substr(offset, kChunk));
    // Waiting for the pipe to drain makes every read on the other side return exactly one
    // chunk.
    int unread = 0;
    while (ioctl(1, FIONREAD, &unread) == 0 && unread > 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> steps;
  std::string arguments_path;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "--requests" && i + 1 < argc) {
      requests_path = argv[++i];
    } else if (arg == "--arguments" && i + 1 < argc) {
      arguments_path = argv[++i];
    } else {
      steps.push_back(arg);
    }
  }
  if (!arguments_path.empty()) {
    std::ofstream file(arguments_path, std::ios::binary);
    for (; i < argc; ++i) file << argv[i] << '\0';
  }

  for (const auto& step : steps) {
    if (step.starts_with("reply:")) {
      if (read_line().empty()) return 0;
      write_all(decode(std::string_view(step).substr(6)));
    } else if (step.starts_with("big:")) {
      if (read_line().empty()) return 0;
      write_paced(std::stoul(step.substr(4)));
    } else if (step == "echo") {
      for (std::string line = read_line(); !line.empty(); line = read_line()) {
        line.pop_back();
        if (!line.empty() && line.back() == '\r') line.pop_back();
        write_all(R"({"ok":true,"value":)" + line + "}\n");
      }
    } else if (step == "silent") {
      while (!read_line().empty()) {
      }
    } else if (step == "stall") {
      for (;;) pause();
    } else {
      std::fprintf(stderr, "fake_tool: unknown step %s\n", step.c_str());
      return 2;
    }
  }
  return 0;
}
