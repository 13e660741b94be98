// gui-session: the host's menu session tool. One request line in, one response line out,
// in order and flushed, until standard input ends.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "host/content.hpp"
#include "host/options.hpp"
#include "host/server.hpp"

namespace {

namespace fs = std::filesystem;

bool write_line(std::string line) {
  line.push_back('\n');
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Calls `serve` with every line of standard input (without LF; a CR before it is the
// request's own whitespace) and `too_long` for each line longer than the limit, whose bytes
// are skipped up to its LF. Stops at end of input or when an answer cannot be written.
template <class Serve, class TooLong>
void each_line(Serve serve, TooLong too_long) {
  std::string line;
  bool overflow = false;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::string_view chunk(buffer, static_cast<std::size_t>(n));
    while (!chunk.empty()) {
      const std::size_t lf = chunk.find('\n');
      const std::string_view part = chunk.substr(0, lf);
      if (!overflow) {
        if (line.size() + part.size() > host::kMaxRequestBytes) {
          overflow = true;
          line.clear();
        } else {
          line.append(part);
        }
      }
      if (lf == std::string_view::npos) break;
      chunk.remove_prefix(lf + 1);
      const bool answered = overflow ? too_long() : serve(line);
      if (!answered) return;
      overflow = false;
      line.clear();
    }
  }
  if (overflow) too_long();
  else if (!line.empty()) serve(line);
}

fs::path content_path(const host::Options& options, const fs::path& exe_dir) {
  if (!options.content.empty()) return options.content;
  const fs::path beside = exe_dir / "content.json";
  std::error_code error;
  if (fs::exists(beside, error)) return beside;
  return GUI_SESSION_BUILD_CONTENT;
}

// Serves `failure` as the answer to every request: a tool that cannot start still says why
// on the console, where the operator looks, and not only in a log nobody reads.
int refuse_every_request(const std::string& failure) {
  std::cerr << "gui-session: " << failure << "\n";
  const std::string answer =
      common::compact_json({{"ok", false}, {"error", "gui-session cannot start: " + failure}});
  each_line([&](const std::string&) { return write_line(answer); }, [&] { return write_line(answer); });
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);  // a closed output ends the loop through write()'s error
  std::error_code error;
  const fs::path exe_dir = fs::read_symlink("/proc/self/exe", error).parent_path();
  auto options = host::parse_options(std::vector<std::string>(argv + 1, argv + argc),
                                     exe_dir / "gui-session.json", host::current_invocation());
  if (!options) return refuse_every_request(options.error());
  if (options->help) {
    std::cout << host::usage();
    return 0;
  }
  auto content = host::Content::load(content_path(*options, exe_dir), GUI_SESSION_CONTENT_VERSION);
  if (!content) return refuse_every_request(content.error());
  auto server = host::Server::create(std::move(*options), std::move(*content));
  if (!server) return refuse_every_request(server.error());
  each_line([&](const std::string& line) { return write_line(server->handle(line)); },
            [&] { return write_line(host::Server::too_long()); });
  return 0;
}
