// gui-session: the host's menu session tool. One request line in, one response line out,
// in order and flushed, until standard input ends.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "common/atomic_file.hpp"
#include "host/engine/content.hpp"
#include "host/main/options.hpp"
#include "host/operator/operator_commands.hpp"
#include "host/server/server.hpp"
#include "host/system/account.hpp"

namespace {

namespace fs = std::filesystem;

bool write_line(std::string line) {
  line.push_back('\n');
  return common::write_all(STDOUT_FILENO, line).has_value();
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
  if (overflow)
    too_long();
  else if (!line.empty())
    serve(line);
}

// Through sudo only the file beside the program: the build tree is not the installed tool's.
fs::path content_path(const host::Options& options, const fs::path& exe_dir,
                      const host::Invocation& invocation) {
  if (!options.content.empty()) return options.content;
  fs::path beside = exe_dir / "content.json";
  std::error_code error;
  if (invocation.through_sudo || fs::exists(beside, error)) return beside;
  return GUI_SESSION_BUILD_CONTENT;
}

// Serves `failure` as the answer to every request: a tool that cannot start still says why
// on the console, where the operator looks, and not only in a log nobody reads.
int refuse_every_request(const std::string& failure) {
  std::cerr << "gui-session: " << failure << "\n";
  const std::string answer =
      common::compact_json({{"ok", false}, {"error", "gui-session cannot start: " + failure}});
  each_line([&](const std::string&) { return write_line(answer); },
            [&] { return write_line(answer); });
  return 1;
}

// Started as root with the tool's account configured, the rest runs as that account.
common::Status drop_root(const host::Options& options) {
  if (::geteuid() != 0 || options.user.empty()) return {};
  const auto account = host::find_account(options.user);
  if (!account) return common::fail("\"user\" names no account of this host: " + options.user);
  return host::become(*account);
}

int print_help_or_version(const host::Options& options) {
  std::cout << (options.help ? host::usage() : "gui-session " GUI_SESSION_VERSION "\n");
  return 0;
}

// An operator's command: its answer on standard output, an error on standard error.
int run_operator_command(const host::Command& command, const std::vector<std::string>& args,
                         const fs::path& exe_dir) {
  const host::Invocation invocation = host::current_invocation();
  auto options = host::parse_options(args, exe_dir / "gui-session.json", invocation);
  if (options && (options->help || options->version)) return print_help_or_version(*options);
  common::Status ready = options ? drop_root(*options) : common::fail(options.error());
  common::Result<host::Content> content = common::fail("");
  if (ready) {
    content = host::Content::load(content_path(*options, exe_dir, invocation),
                                  GUI_SESSION_CONTENT_VERSION);
    if (!content) ready = common::fail(content.error());
  }
  if (!ready) {
    std::cerr << "gui-session: " << ready.error() << "\n";
    return 1;
  }
  return host::run_command(command, *options, *content, invocation, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);  // a closed output ends the loop through write()'s error
  // The login user's terminal (which sudo relays) cannot stop a tool that may hold the state's
  // lock: every other console would wait for it.
  for (const int stop : {SIGTSTP, SIGTTIN, SIGTTOU}) ::signal(stop, SIG_IGN);
  std::error_code error;
  const fs::path exe_dir = fs::read_symlink("/proc/self/exe", error).parent_path();
  // Nothing is read or run relative to the caller's directory.
  if (::chdir("/") != 0) return 1;
  const std::vector<std::string> args(argv + 1, argv + argc);
  auto line = host::split_command_line(args);
  if (!line) {
    std::cerr << "gui-session: " << line.error() << "\n";
    return 1;
  }
  if (line->command) return run_operator_command(*line->command, line->options, exe_dir);

  const host::Invocation invocation = host::current_invocation();
  auto options = host::parse_options(line->options, exe_dir / "gui-session.json", invocation);
  if (!options) return refuse_every_request(options.error());
  if (options->help || options->version) return print_help_or_version(*options);
  if (auto dropped = drop_root(*options); !dropped) return refuse_every_request(dropped.error());
  auto content =
      host::Content::load(content_path(*options, exe_dir, invocation), GUI_SESSION_CONTENT_VERSION);
  if (!content) return refuse_every_request(content.error());
  auto server =
      host::Server::create(std::move(*options), std::move(*content), invocation.login_user);
  if (!server) return refuse_every_request(server.error());
  each_line([&](const std::string& line) { return write_line(server->handle(line)); },
            [&] { return write_line(host::Server::too_long()); });
  return 0;
}
