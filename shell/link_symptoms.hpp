// What ssh or the host says when a link fails, as a table: each row names what to look for,
// the step of the way to gui-session it tells of, one line saying what went wrong and what to
// do about it. The rows are tried in order and the first that fits decides, so the request's
// own failure comes before what ssh wrote, and the narrower of two clues first.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "control/client.hpp"
#include "control/framing.hpp"
#include "shell/link_diagnosis.hpp"

namespace shell {

// A tool that fails to start answers every request with this before its reason.
inline constexpr std::string_view kToolCannotStart = "gui-session cannot start: ";

// Where a row looks, and how.
enum class Look {
  kFailureStarts,  // the first request's failure begins with a clue; {rest} is what follows
  kFailureIs,      // the failure is a clue
  kToolAnswered,   // the failure is anything but the link's end: the tool's own error
  kSaid,           // what ssh wrote holds a clue, and `also` when there is one
  kSaidLine,       // a line of what ssh wrote begins with a clue; {rest} is what follows
};

// In the texts (and in a clue, {tool}), each name in braces stands for its text: {host}, {user}
// (the login user), {login} (user@host), {tool} (the tool's path on the host), {rest}, {failure}
// (the request's failure), {sudo_rule} (the sudoers line) and {sudo_rule_advice}.
struct Symptom {
  Look look;
  std::array<std::string_view, 3> clues;  // any one of them; the unused ones are empty
  std::string_view also;
  Step step;
  std::string_view what;
  std::string_view advice;
};

inline constexpr std::string_view kSudoRuleAdvice =
    "The host needs this sudo rule, which lets {user} start the tool as kollum and nothing else "
    "(as root on the host: visudo -f /etc/sudoers.d/vantelo):\n    {sudo_rule}";
inline constexpr std::string_view kToolAdvice =
    "That is the tool's own reason. Its configuration on the host is "
    "/etc/vantelo-gui-session/gui-session.json for the packaged tool, or gui-session.json beside "
    "a copied one; gui-session(8) on the host describes it.";

inline constexpr Symptom kSymptoms[] = {
    {Look::kFailureStarts,
     {control::kCannotStartSsh},
     {},
     Step::kStartSsh,
     "{failure}",
     "Install the OpenSSH client (sudo apt install openssh-client), or put the directory that "
     "holds ssh on PATH."},
    {Look::kFailureStarts,
     {kToolCannotStart},
     {},
     Step::kTool,
     "gui-session refuses to start: {rest}",
     kToolAdvice},
    {Look::kFailureIs,
     {control::kInvalidResponse},
     {},
     Step::kSnapshot,
     "the host answered with a line that is not gui-session's answer",
     "Something on the host writes to standard output before the tool does: a login script of "
     "{user}'s (such as ~/.bashrc) that prints text, or a ForceCommand in its sshd_config. The "
     "console reads only gui-session's lines."},
    {Look::kToolAnswered,
     {},
     {},
     Step::kSnapshot,
     "gui-session answered with an error: {failure}",
     "That is the tool's own text; the console shows it the same way."},
    // The link has ended: what ssh wrote tells why.
    {Look::kSaid,
     {"Could not resolve hostname"},
     {},
     Step::kReach,
     "the name {host} does not resolve to an address",
     "Check its spelling, or map it to the host's address in ~/.ssh/config:\n"
     "    Host {host}\n"
     "        HostName 192.0.2.10"},
    {Look::kSaid,
     {"connect to host"},
     "Connection refused",
     Step::kReach,
     "nothing accepts connections at the host's SSH port",
     "Check that the host is up and its SSH server runs, and the port (Port in ~/.ssh/config "
     "when it is not 22)."},
    {Look::kSaid,
     {"connect to host"},
     {},
     Step::kReach,
     "the host does not answer",
     "ssh gives up after 8 s (ConnectTimeout=8). Check the address, the network and any "
     "firewall on the way."},
    {Look::kSaid,
     {"REMOTE HOST IDENTIFICATION HAS CHANGED",
      "has changed and you have requested strict checking"},
     {},
     Step::kHostKey,
     "the host shows another key than the one your known hosts hold for it",
     "That happens when the host was reinstalled or given new keys, and also when something "
     "between you and the host intercepts the connection, so the console refuses it. Ask the "
     "host's administrator for the key's fingerprint (on the host: ssh-keygen -lf "
     "/etc/ssh/ssh_host_ed25519_key.pub). Only if it is the one ssh printed above: remove the old "
     "key with the ssh-keygen -R command ssh printed, then run\n"
     "    ssh {login} true\n"
     "and answer \"yes\" when it shows that fingerprint."},
    {Look::kSaid,
     {"host key is known for", "Host key verification failed"},
     {},
     Step::kHostKey,
     "ssh does not know the host's key",
     "The console never accepts a host key by itself (StrictHostKeyChecking=yes). Ask the host's "
     "administrator for the key's fingerprint (on the host: ssh-keygen -lf "
     "/etc/ssh/ssh_host_ed25519_key.pub), then run\n"
     "    ssh {login} true\n"
     "in a terminal and answer \"yes\" only if the fingerprint it shows is the same. ssh then "
     "keeps the key in ~/.ssh/known_hosts."},
    {Look::kSaid,
     {"Permission denied (", "Too many authentication failures"},
     {},
     Step::kLogin,
     "the host accepted none of the keys ssh offered for {user}",
     "The console never types a password or a passphrase (BatchMode=yes), so it needs a key that "
     "works without one: load yours into the agent (ssh-add), or name it for this host in "
     "~/.ssh/config (IdentityFile), and have its public key added to {user}'s "
     "~/.ssh/authorized_keys on the host (ssh-copy-id {login} asks for the account's password "
     "once). Then\n"
     "    ssh -o BatchMode=yes {login} true\n"
     "must succeed."},
    {Look::kSaid,
     {"kex_exchange_identification", "Connection closed by", "Connection reset by"},
     {},
     Step::kReach,
     "the server closed the connection during the SSH handshake",
     "Check that the address and port belong to an SSH server and that it accepts connections "
     "from this machine."},
    {Look::kSaid,
     {"{tool}: command not found", "{tool}: No such file"},
     {},
     Step::kTool,
     "nothing is installed at {tool} on the host",
     "Install the vantelo-gui-session package on the host and link that path to "
     "/usr/lib/vantelo-gui-session/gui-session, as Install in "
     "/usr/share/doc/vantelo-gui-session/README.md on the host shows."},
    {Look::kSaid,
     {"sudo: a password is required"},
     {},
     Step::kSudo,
     "sudo on the host asks {user} for a password",
     kSudoRuleAdvice},
    {Look::kSaid,
     {"is not allowed to execute", "is not in the sudoers file", "may not run sudo"},
     {},
     Step::kSudo,
     "sudo on the host refuses to start the tool as kollum",
     kSudoRuleAdvice},
    {Look::kSaid,
     {"sudo: unknown user"},
     {},
     Step::kSudo,
     "the host has no account kollum",
     "gui-session runs as kollum: create the account on the host (adduser --disabled-password "
     "kollum)."},
    {Look::kSaid,
     {"sudo: not found", "sudo: command not found"},
     {},
     Step::kSudo,
     "sudo is not installed on the host",
     "Install it there (apt install sudo) and add the rule.\n{sudo_rule_advice}"},
    {Look::kSaidLine,
     {"gui-session: "},
     {},
     Step::kTool,
     "gui-session refuses to start: {rest}",
     kToolAdvice},
    {Look::kFailureIs,
     {control::kSshTimedOutOrClosed},
     {},
     Step::kSnapshot,
     "no answer within 15 s",
     "The connection or the tool hangs. Run the command above in a terminal with ssh -v after "
     "ssh to see where it stops."},
};

struct Recognised {
  const Symptom* symptom;
  std::string rest;  // for the rows that take the text after their clue
};

// The first row of kSymptoms that fits a link whose first request failed with `failure` while
// ssh wrote `said`; none when no row does.
std::optional<Recognised> recognise(std::string_view said, std::string_view failure);

}  // namespace shell
