#include "shell/connection_check.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/terminal_text.hpp"
#include "common/unique_fd.hpp"
#include "control/framing.hpp"
#include "control/sudoers_rule.hpp"

namespace shell {

namespace {

using namespace std::chrono_literals;
using common::Json;
using common::UniqueFd;

// Once ssh's output has ended, how long its error output may take to end with it.
constexpr auto kErrorOutputWait = 5s;
// A tool that fails to start answers every request with this before its reason.
constexpr std::string_view kToolCannotStart = "gui-session cannot start: ";
// The error output shown under a failed step, at most this many lines.
constexpr std::size_t kShownErrorLines = 40;
// What is kept of ssh's error output: its first lines are the ones that explain.
constexpr std::size_t kKeptErrorBytes = 65'536;
// A shown line is folded at this many bytes, and a text from the host cut after this many.
constexpr std::size_t kShownLineBytes = 120;
constexpr std::size_t kShownTextBytes = 2'000;

// The steps of the way to gui-session, in order.
enum class Step { kStartSsh, kReach, kHostKey, kLogin, kSudo, kTool, kSnapshot };
constexpr Step kSteps[] = {Step::kStartSsh, Step::kReach, Step::kHostKey, Step::kLogin,
                           Step::kSudo,     Step::kTool,  Step::kSnapshot};

std::string text(std::string_view view) { return std::string(view); }

std::string step_name(Step step, const std::string& host) {
  switch (step) {
    case Step::kStartSsh:
      return "start the ssh client";
    case Step::kReach:
      return "reach the SSH server " + host;
    case Step::kHostKey:
      return "know the host's key";
    case Step::kLogin:
      return "log in as " + text(control::kOperatorUser) + " with a key or the agent";
    case Step::kSudo:
      return "sudo to kollum without a password";
    case Step::kTool:
      return "start " + text(control::kToolCommand);
    case Step::kSnapshot:
      return "ask gui-session for a snapshot";
  }
  return {};
}

// Why the link failed: the step, one line saying what went wrong, what to do.
struct Finding {
  Step step;
  std::string what;
  std::string advice;
};

bool has(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The reason of an error-output line that begins with `prefix`, if there is one.
std::optional<std::string> line_after(const std::string& errors, std::string_view prefix) {
  std::istringstream lines(errors);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.starts_with(prefix)) return line.substr(prefix.size());
  }
  return std::nullopt;
}

std::string login(const std::string& host) { return text(control::kOperatorUser) + "@" + host; }

std::string sudo_rule_advice() {
  return "The host needs this sudo rule, which lets " + text(control::kOperatorUser) +
         " start the tool as kollum and nothing else (as root on the host: visudo -f "
         "/etc/sudoers.d/vantelo):\n    " +
         text(control::kSudoersRule);
}

std::string tool_advice() {
  return "That is the tool's own reason. Its configuration on the host is "
         "/etc/vantelo-gui-session/gui-session.json for the packaged tool, or gui-session.json "
         "beside a copied one; gui-session(8) on the host describes it.";
}

// Reads what ssh and the host said (`errors`) and how the snapshot request failed (`failure`).
std::optional<Finding> diagnose(const std::string& host, const std::string& errors,
                                const std::string& failure) {
  if (failure.starts_with(control::kCannotStartSsh)) {
    return Finding{Step::kStartSsh, failure,
                   "Install the OpenSSH client (sudo apt install openssh-client), or put the "
                   "directory that holds ssh on PATH."};
  }
  if (failure.starts_with(kToolCannotStart)) {
    return Finding{Step::kTool,
                   "gui-session refuses to start: " + failure.substr(kToolCannotStart.size()),
                   tool_advice()};
  }
  if (failure == control::kInvalidResponse) {
    return Finding{Step::kSnapshot,
                   "the host answered with a line that is not gui-session's answer",
                   "Something on the host writes to standard output before the tool does: a "
                   "login script of " +
                       text(control::kOperatorUser) +
                       "'s (such as ~/.bashrc) that prints text, or a ForceCommand in its "
                       "sshd_config. The console reads only gui-session's lines."};
  }
  if (failure != control::kClosedBeforeResponse && failure != control::kSshTimedOutOrClosed) {
    return Finding{Step::kSnapshot, "gui-session answered with an error: " + failure,
                   "That is the tool's own text; the console shows it the same way."};
  }

  const std::string tool(control::kToolCommand);
  if (has(errors, "Could not resolve hostname")) {
    return Finding{Step::kReach, "the name " + host + " does not resolve to an address",
                   "Check its spelling, or map it to the host's address in ~/.ssh/config:\n"
                   "    Host " +
                       host + "\n        HostName 192.0.2.10"};
  }
  if (has(errors, "connect to host") && has(errors, "Connection refused")) {
    return Finding{Step::kReach, "nothing accepts connections at the host's SSH port",
                   "Check that the host is up and its SSH server runs, and the port (Port in "
                   "~/.ssh/config when it is not 22)."};
  }
  if (has(errors, "connect to host")) {
    return Finding{Step::kReach, "the host does not answer",
                   "ssh gives up after 8 s (ConnectTimeout=8). Check the address, the network "
                   "and any firewall on the way."};
  }
  if (has(errors, "REMOTE HOST IDENTIFICATION HAS CHANGED") ||
      has(errors, "has changed and you have requested strict checking")) {
    return Finding{
        Step::kHostKey, "the host shows another key than the one your known hosts hold for it",
        "That happens when the host was reinstalled or given new keys, and also when something "
        "between you and the host intercepts the connection, so the console refuses it. Ask the "
        "host's administrator for the key's fingerprint (on the host: ssh-keygen -lf "
        "/etc/ssh/ssh_host_ed25519_key.pub). Only if it is the one ssh printed above: remove the "
        "old key with the ssh-keygen -R command ssh printed, then run\n    ssh " +
            login(host) + " true\nand answer \"yes\" when it shows that fingerprint."};
  }
  if (has(errors, "host key is known for") || has(errors, "Host key verification failed")) {
    return Finding{
        Step::kHostKey, "ssh does not know the host's key",
        "The console never accepts a host key by itself (StrictHostKeyChecking=yes). Ask the "
        "host's administrator for the key's fingerprint (on the host: ssh-keygen -lf "
        "/etc/ssh/ssh_host_ed25519_key.pub), then run\n    ssh " +
            login(host) +
            " true\nin a terminal and answer \"yes\" only if the fingerprint it shows is the "
            "same. ssh then keeps the key in ~/.ssh/known_hosts."};
  }
  if (has(errors, "Permission denied (") || has(errors, "Too many authentication failures")) {
    return Finding{
        Step::kLogin,
        "the host accepted none of the keys ssh offered for " + text(control::kOperatorUser),
        "The console never types a password or a passphrase (BatchMode=yes), so it needs a key "
        "that works without one: load yours into the agent (ssh-add), or name it for this host "
        "in ~/.ssh/config (IdentityFile), and have its public key added to " +
            text(control::kOperatorUser) + "'s ~/.ssh/authorized_keys on the host (ssh-copy-id " +
            login(host) +
            " asks for the account's password once). Then\n    ssh -o BatchMode=yes " +
            login(host) + " true\nmust succeed."};
  }
  if (has(errors, "kex_exchange_identification") || has(errors, "Connection closed by") ||
      has(errors, "Connection reset by")) {
    return Finding{Step::kReach, "the server closed the connection during the SSH handshake",
                   "Check that the address and port belong to an SSH server and that it accepts "
                   "connections from this machine."};
  }
  if (has(errors, tool + ": command not found") || has(errors, tool + ": No such file")) {
    return Finding{Step::kTool, "nothing is installed at " + tool + " on the host",
                   "Install the vantelo-gui-session package on the host and link that path to "
                   "/usr/lib/vantelo-gui-session/gui-session, as Install in "
                   "/usr/share/doc/vantelo-gui-session/README.md on the host shows."};
  }
  if (has(errors, "sudo: a password is required")) {
    return Finding{Step::kSudo,
                   "sudo on the host asks " + text(control::kOperatorUser) + " for a password",
                   sudo_rule_advice()};
  }
  if (has(errors, "is not allowed to execute") || has(errors, "is not in the sudoers file") ||
      has(errors, "may not run sudo")) {
    return Finding{Step::kSudo, "sudo on the host refuses to start the tool as kollum",
                   sudo_rule_advice()};
  }
  if (has(errors, "sudo: unknown user")) {
    return Finding{Step::kSudo, "the host has no account kollum",
                   "gui-session runs as kollum: create the account on the host (adduser "
                   "--disabled-password kollum)."};
  }
  if (has(errors, "sudo: not found") || has(errors, "sudo: command not found")) {
    return Finding{Step::kSudo, "sudo is not installed on the host",
                   "Install it there (apt install sudo) and add the rule.\n" + sudo_rule_advice()};
  }
  if (auto reason = line_after(errors, "gui-session: ")) {
    return Finding{Step::kTool, "gui-session refuses to start: " + *reason, tool_advice()};
  }
  if (failure == control::kSshTimedOutOrClosed) {
    return Finding{Step::kSnapshot, "no answer within 15 s",
                   "The connection or the tool hangs. Run the command above in a terminal with "
                   "ssh -v after ssh to see where it stops."};
  }
  return std::nullopt;
}

// Text from the host or ssh as it is printed: escaped, so that no byte of it reaches the
// terminal as a command (common/terminal_text.hpp), and cut when it is very long.
std::string shown(std::string_view text) {
  const bool cut = text.size() > kShownTextBytes;
  std::string escaped = common::escape_for_terminal(text.substr(0, kShownTextBytes));
  return cut ? escaped + "…" : escaped;
}

// The length of the unit at the start of escaped text that a fold must not split: an escape
// ("\x1b", "\u202e"), a UTF-8 sequence, or one byte.
std::size_t unit_length(std::string_view text) {
  if (text.starts_with("\\x")) return std::min<std::size_t>(4, text.size());
  if (text.starts_with("\\u")) return std::min<std::size_t>(6, text.size());
  std::size_t length = 1;
  while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
    ++length;
  }
  return length;
}

// One line of ssh's error output under "ssh and the host said:", escaped and folded every
// kShownLineBytes, so that a long one stays readable.
std::string shown_error_line(std::string_view line) {
  const std::string escaped = shown(line);
  std::string out = "  | ";
  std::size_t on_line = 0;
  for (std::string_view rest = escaped; !rest.empty();) {
    const std::size_t length = unit_length(rest);
    if (on_line + length > kShownLineBytes) {
      out += "\n  |   ";
      on_line = 0;
    }
    out.append(rest.substr(0, length));
    on_line += length;
    rest.remove_prefix(length);
  }
  return out + "\n";
}

// One argument as a shell would need it typed.
std::string shell_word(const std::string& word) {
  if (!word.empty() &&
      word.find_first_not_of(
          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789@%+=:,./-_") ==
          std::string::npos) {
    return word;
  }
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Collects what ssh writes to its standard error until it ends or `stop` is set.
std::string read_errors(int fd, const std::atomic<bool>& stop) {
  std::string errors;
  char buffer[4096];
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, 100);
    if (polled < 0 && errno != EINTR) break;
    if (polled <= 0) {
      if (stop) break;
      continue;
    }
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    // Read to the end all the same, so that ssh never blocks on a full pipe.
    const std::size_t kept =
        std::min(static_cast<std::size_t>(count), kKeptErrorBytes - errors.size());
    errors.append(buffer, kept);
  }
  return errors;
}

}  // namespace

int run_connection_check(const control::ClientOptions& options, std::ostream& out) {
  std::vector<std::string> command = control::client_arguments(options.host);
  command.insert(command.begin(), options.program);
  out << "Checking how the console connects to " << options.host << ". It runs:\n ";
  for (const auto& word : command) out << " " << shell_word(word);
  out << "\n\n" << std::flush;  // the answer can take up to 15 s

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    out << "FAIL  " << step_name(Step::kStartSsh, options.host) << ": no pipe for its errors\n";
    return 1;
  }
  UniqueFd errors_in(fds[0]);
  UniqueFd errors_out(fds[1]);
  std::atomic<bool> stop_reading{false};
  auto errors_read =
      std::async(std::launch::async, [&] { return read_errors(errors_in.get(), stop_reading); });

  control::ClientOptions with_errors = options;
  with_errors.error_output = errors_out.get();
  auto link = control::start_client_link(with_errors);
  errors_out.reset();  // ssh holds the only writing end now
  common::Result<Json> snapshot = link ? (*link)->request(Json{{"op", "snapshot"}}, nullptr)
                                       : common::Result<Json>(common::fail(link.error()));
  // ssh writes why it ended before it exits; its error output ends with it.
  if (!snapshot) errors_read.wait_for(kErrorOutputWait);
  if (link) link->reset();  // kills and reaps ssh
  stop_reading = true;
  const std::string errors = errors_read.get();

  std::optional<Finding> finding;
  if (!snapshot) finding = diagnose(options.host, errors, snapshot.error());
  for (const Step step : kSteps) {
    const std::string name = step_name(step, options.host);
    if (snapshot && step == Step::kSnapshot) {
      const Json& value = *snapshot;
      const Json content = value.value("content", Json("unknown"));
      out << "ok    " << name << ": content "
          << shown(content.is_string() ? content.get<std::string>() : content.dump())
          << ", the game server " << (value.value("running", false) ? "runs" : "is stopped")
          << "\n";
    } else if (snapshot || (finding ? step < finding->step : step == Step::kStartSsh)) {
      out << "ok    " << name << "\n";
    } else if (finding && step == finding->step) {
      out << "FAIL  " << name << ": " << shown(finding->what) << "\n";
    } else if (finding) {
      out << "--    " << name << " (not reached)\n";
    } else {
      // Where it stopped is unknown: ssh started, and then the connection ended.
      out << "FAIL  ssh ended before gui-session answered (" << shown(snapshot.error()) << ")\n";
      break;
    }
  }
  if (snapshot) {
    out << "\nThe console can connect to " << options.host << ".\n";
    return 0;
  }

  if (!errors.empty()) {
    std::string said;
    std::istringstream lines(errors);
    std::string line;
    std::size_t count = 0;
    while (std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (++count <= kShownErrorLines) said += shown_error_line(line);
    }
    if (count > kShownErrorLines) said += "  | …\n";
    out << "\nssh and the host said:\n" << said;
  } else if (!finding) {
    out << "\nssh said nothing (LogLevel QUIET in your ssh configuration silences it).\n";
  }
  out << "\n";
  if (finding) {
    out << finding->advice << "\n";
  } else {
    out << "The check does not recognise this failure. The command above with -v after ssh "
           "shows each step of the connection.\n";
  }
  out << "\nThe console cannot connect to " << options.host << ".\n";
  return 1;
}

}  // namespace shell
