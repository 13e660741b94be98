#include "shell/link_diagnosis.hpp"

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <system_error>

#include "common/terminal_text.hpp"
#include "control/client.hpp"
#include "control/framing.hpp"
#include "control/sudoers_rule.hpp"

namespace shell {

namespace {

// A tool that fails to start answers every request with this before its reason.
constexpr std::string_view kToolCannotStart = "gui-session cannot start: ";

std::string text(std::string_view view) { return std::string(view); }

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

}  // namespace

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
  // A request written after ssh has ended meets a closed pipe: the link closed, whatever the
  // order in which the write and ssh's exit came.
  const bool closed = failure == control::kClosedBeforeResponse ||
                      failure == std::generic_category().message(EPIPE);
  if (!closed && failure != control::kSshTimedOutOrClosed) {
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

std::size_t unit_length(std::string_view escaped) {
  if (escaped.starts_with("\\x")) return std::min<std::size_t>(4, escaped.size());
  if (escaped.starts_with("\\u")) return std::min<std::size_t>(6, escaped.size());
  std::size_t length = 1;
  while (length < escaped.size() && (static_cast<unsigned char>(escaped[length]) & 0xC0) == 0x80) {
    ++length;
  }
  return length;
}

std::string shown(std::string_view text, std::size_t max_bytes) {
  // Escaping never shortens a text, so the escaped form of a few more bytes than will be shown
  // holds everything that is shown, and only whole characters of it.
  std::string escaped = common::escape_for_terminal(text.substr(0, max_bytes + 4));
  if (escaped.size() <= max_bytes && text.size() <= max_bytes + 4) return escaped;
  std::size_t kept = 0;
  while (kept < escaped.size()) {
    const std::size_t length = unit_length(std::string_view(escaped).substr(kept));
    if (kept + length > max_bytes) break;
    kept += length;
  }
  return escaped.substr(0, kept) + "…";
}

}  // namespace shell
