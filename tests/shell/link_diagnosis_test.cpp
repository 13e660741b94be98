// What --check and --status make of a failed link, as a table: what ssh wrote and how the first
// request failed, to the step, the text and the advice the user reads.
#include "shell/link_diagnosis.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "control/client.hpp"
#include "control/framing.hpp"
#include "shell/link_symptoms.hpp"

namespace shell {
namespace {

// The three ended-link failures live in named strings so the table can pair the same ssh output
// with different failures. They are built at namespace scope, and kCases copies them, so they have
// to stay above it in this file.
const std::string kClosed(control::kClosedBeforeResponse);
// With nothing on standard error this failure still gives a finding, kHangs, while kClosed with
// empty output gives none. When ssh did write a reason, as in kRefusedLine, that reason wins over
// the timeout.
const std::string kTimedOut(control::kSshTimedOutOrClosed);
// Taken from the error category rather than spelled out, so the expected text follows the C
// library's wording for EPIPE. It stands for a write to an ssh that had already ended, and has to
// be diagnosed as a closed link, not as an error reported by the tool.
const std::string kBrokenPipe = std::generic_category().message(EPIPE);

const std::string kToolAdvice =
    "That is the tool's own reason. Its configuration on the host is "
    "/etc/vantelo-gui-session/gui-session.json for the packaged tool, or gui-session.json beside "
    "a copied one; gui-session(8) on the host describes it.";
// The expected text is compared whole, line breaks and indentation included. The closing pair of
// quotes belongs to the rule: in sudoers an empty string after a command permits it only without
// arguments.
const std::string kSudoRuleAdvice =
    "The host needs this sudo rule, which lets yrn start the tool as kollum and nothing else (as "
    "root on the host: visudo -f /etc/sudoers.d/vantelo):\n"
    "    yrn ALL=(kollum) NOPASSWD: /home/kollum/Vantelo/tools/gui-session \"\"";

// Each finding once; the cases below say which one an input gives.
const Finding kNoSsh{Step::kStartSsh, "Cannot start existing SSH client: No such file or directory",
                     "Install the OpenSSH client (sudo apt install openssh-client), or put the "
                     "directory that holds ssh on PATH."};
// Reached through the failure text, with no ssh output: "gui-session cannot start: " is reworded
// to "gui-session refuses to start: " and the reason after it is kept. kToolRefuses has the same
// form but gets its reason from standard error.
const Finding kToolCannotStart{
    Step::kTool, "gui-session refuses to start: the content file /usr/share/x is missing",
    kToolAdvice};
const Finding kNotTheTool{
    Step::kSnapshot, "the host answered with a line that is not gui-session's answer",
    "Something on the host writes to standard output before the tool does: a login script of "
    "yrn's (such as ~/.bashrc) that prints text, or a ForceCommand in its sshd_config. The "
    "console reads only gui-session's lines."};
// A failure that matches none of the known link failures is taken as the tool's answer and quoted
// after the colon, here "No such page". It holds even when ssh also wrote kRefusedLine.
const Finding kToolsError{Step::kSnapshot, "gui-session answered with an error: No such page",
                          "That is the tool's own text; the console shows it the same way."};
// The host name passed to diagnose, game-a, has to appear both in the finding and in the
// configuration lines the user is to copy.
const Finding kUnresolved{Step::kReach, "the name game-a does not resolve to an address",
                          "Check its spelling, or map it to the host's address in ~/.ssh/config:\n"
                          "    Host game-a\n"
                          "        HostName 192.0.2.10"};
const Finding kRefused{Step::kReach, "nothing accepts connections at the host's SSH port",
                       "Check that the host is up and its SSH server runs, and the port (Port in "
                       "~/.ssh/config when it is not 22)."};
// Shares the failure kTimedOut with kHangs; what ssh wrote separates them. "Connection timed out"
// gives this finding, empty output gives kHangs. "No route to host" on a closed link ends here
// too.
const Finding kNoAnswer{Step::kReach, "the host does not answer",
                        "ssh gives up after 8 s (ConnectTimeout=8). Check the address, the "
                        "network and any firewall on the way."};
// ssh prints "Host key verification failed." for a changed key as well as an unknown one, so the
// change notice must win when both lines are present. Otherwise the user would get the advice for
// an unknown key.
const Finding kKeyChanged{
    Step::kHostKey, "the host shows another key than the one your known hosts hold for it",
    "That happens when the host was reinstalled or given new keys, and also when something "
    "between you and the host intercepts the connection, so the console refuses it. Ask the "
    "host's administrator for the key's fingerprint (on the host: ssh-keygen -lf "
    "/etc/ssh/ssh_host_ed25519_key.pub). Only if it is the one ssh printed above: remove the old "
    "key with the ssh-keygen -R command ssh printed, then run\n"
    "    ssh yrn@game-a true\n"
    "and answer \"yes\" when it shows that fingerprint."};
const Finding kKeyUnknown{
    Step::kHostKey, "ssh does not know the host's key",
    "The console never accepts a host key by itself (StrictHostKeyChecking=yes). Ask the host's "
    "administrator for the key's fingerprint (on the host: ssh-keygen -lf "
    "/etc/ssh/ssh_host_ed25519_key.pub), then run\n"
    "    ssh yrn@game-a true\n"
    "in a terminal and answer \"yes\" only if the fingerprint it shows is the same. ssh then "
    "keeps the key in ~/.ssh/known_hosts."};
// "Permission denied" alone must not lead here: the line with "(publickey)" does, while the same
// words after a .bashrc path give no finding and after "gui-session:" give kToolRefuses.
const Finding kNoKey{
    Step::kLogin, "the host accepted none of the keys ssh offered for yrn",
    "The console never types a password or a passphrase (BatchMode=yes), so it needs a key that "
    "works without one: load yours into the agent (ssh-add), or name it for this host in "
    "~/.ssh/config (IdentityFile), and have its public key added to yrn's "
    "~/.ssh/authorized_keys on the host (ssh-copy-id yrn@game-a asks for the account's password "
    "once). Then\n"
    "    ssh -o BatchMode=yes yrn@game-a true\n"
    "must succeed."};
const Finding kHandshake{Step::kReach, "the server closed the connection during the SSH handshake",
                         "Check that the address and port belong to an SSH server and that it "
                         "accepts connections from this machine."};
// Close to kNoSudo, as both can come from "command not found" on a line with "sudo:". The tool's
// path between the two is what points to the tool and not to sudo itself.
const Finding kNoTool{Step::kTool,
                      "nothing is installed at /home/kollum/Vantelo/tools/gui-session on the host",
                      "Install the vantelo-gui-session package on the host and link that path to "
                      "/usr/lib/vantelo-gui-session/gui-session, as Install in "
                      "/usr/share/doc/vantelo-gui-session/README.md on the host shows."};
const Finding kSudoPassword{Step::kSudo, "sudo on the host asks yrn for a password",
                            kSudoRuleAdvice};
const Finding kSudoRefuses{Step::kSudo, "sudo on the host refuses to start the tool as kollum",
                           kSudoRuleAdvice};
const Finding kNoAccount{Step::kSudo, "the host has no account kollum",
                         "gui-session runs as kollum: create the account on the host (adduser "
                         "--disabled-password kollum)."};
// Joined at start-up from kSudoRuleAdvice, which must therefore be defined earlier in this file;
// constants in one file are initialised from top to bottom.
const Finding kNoSudo{Step::kSudo, "sudo is not installed on the host",
                      "Install it there (apt install sudo) and add the rule.\n" + kSudoRuleAdvice};
// The reason is the rest of a line that begins with "gui-session:", without its newline, even when
// another line precedes it. The same word in the middle of a line, as in "note: gui-session: ...",
// gives no finding.
const Finding kToolRefuses{Step::kTool,
                           "gui-session refuses to start: cannot read "
                           "/etc/vantelo-gui-session/gui-session.json: Permission denied",
                           kToolAdvice};
const Finding kHangs{Step::kSnapshot, "no answer within 15 s",
                     "The connection or the tool hangs. Run the command above in a terminal with "
                     "ssh -v after ssh to see where it stops."};

const std::string kRefusedLine = "ssh: connect to host 127.0.0.1 port 22: Connection refused\n";
const std::string kUnknownKeyLines =
    "No ED25519 host key is known for [127.0.0.1]:2222 and you have requested strict "
    "checking.\nHost key verification failed.\n";

// One row of input and expected result. The finding is a pointer so that several rows can share
// one constant; the test compares the contents, not the addresses.
struct Case {
  std::string said;        // what ssh wrote to its standard error
  std::string failure;     // how the first request failed
  const Finding* finding;  // none: not recognised
};

const std::vector<Case> kCases = {
    // How the request failed decides first, whatever ssh wrote.
    {"", std::string(control::kCannotStartSsh) + "No such file or directory", &kNoSsh},
    {"", "gui-session cannot start: the content file /usr/share/x is missing", &kToolCannotStart},
    {kRefusedLine, std::string(control::kInvalidResponse), &kNotTheTool},
    {kRefusedLine, "No such page", &kToolsError},
    // Once the link has ended (closed, a write into the ended ssh, or no answer in time), what
    // ssh wrote.
    {"ssh: Could not resolve hostname game-a: Name or service not known\n", kClosed, &kUnresolved},
    {kRefusedLine, kClosed, &kRefused},
    {kRefusedLine, kBrokenPipe, &kRefused},
    {kRefusedLine, kTimedOut, &kRefused},
    {"ssh: connect to host 192.0.2.1 port 22: Connection timed out\n", kTimedOut, &kNoAnswer},
    {"ssh: connect to host 192.0.2.1 port 22: No route to host\n", kClosed, &kNoAnswer},
    // A changed key: ssh also says the verification failed.
    {"@    WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED!     @\n"
     "Host key verification failed.\n",
     kClosed, &kKeyChanged},
    {"Host key for [127.0.0.1]:2222 has changed and you have requested strict checking.\n", kClosed,
     &kKeyChanged},
    {kUnknownKeyLines, kClosed, &kKeyUnknown},
    {"Host key verification failed.\n", kBrokenPipe, &kKeyUnknown},
    {"yrn@127.0.0.1: Permission denied (publickey).\n", kClosed, &kNoKey},
    {"Received disconnect from 127.0.0.1 port 2222:2: Too many authentication failures\n", kClosed,
     &kNoKey},
    {"kex_exchange_identification: read: Connection reset by peer\n", kClosed, &kHandshake},
    {"Connection closed by 127.0.0.1 port 2222\n", kClosed, &kHandshake},
    {"Connection reset by 127.0.0.1 port 2222\n", kClosed, &kHandshake},
    {"sudo: /home/kollum/Vantelo/tools/gui-session: command not found\n", kClosed, &kNoTool},
    {"bash: /home/kollum/Vantelo/tools/gui-session: No such file or directory\n", kClosed,
     &kNoTool},
    {"sudo: a password is required\n", kClosed, &kSudoPassword},
    {"Sorry, user yrn is not allowed to execute '/x' as kollum on host.\n", kClosed, &kSudoRefuses},
    {"yrn is not in the sudoers file.  This incident will be reported.\n", kClosed, &kSudoRefuses},
    {"Sorry, user yrn may not run sudo on host.\n", kClosed, &kSudoRefuses},
    {"sudo: unknown user kollum\n", kClosed, &kNoAccount},
    {"sh: 1: sudo: not found\n", kClosed, &kNoSudo},
    {"bash: line 1: sudo: command not found\n", kClosed, &kNoSudo},
    {"Warning: Permanently added '[127.0.0.1]:2222' (ED25519) to the list of known hosts.\n"
     "gui-session: cannot read /etc/vantelo-gui-session/gui-session.json: Permission denied\n",
     kClosed, &kToolRefuses},
    {"", kTimedOut, &kHangs},
    // Nothing recognised.
    {"", kClosed, nullptr},
    {"bash: /home/kollum/.bashrc: Permission denied\n", kClosed, nullptr},
    {"note: gui-session: named inside a line\n", kClosed, nullptr},
};

TEST(LinkDiagnosis, TableOfWhatSshAndTheHostSaid) {
  // Holds addresses of rows, so the check at the end works only while recognise returns pointers
  // into kSymptoms itself and not into a copy.
  std::set<const Symptom*> recognised;
  for (const Case& c : kCases) {
    SCOPED_TRACE("said: " + c.said + "failure: " + c.failure);
    const auto finding = diagnose("game-a", c.said, c.failure);
    if (!c.finding) {
      // The streamed text is evaluated only when the expectation fails, and then finding holds a
      // value, so reading it is valid.
      EXPECT_EQ(finding, std::nullopt) << finding->what;
      continue;
    }
    // Ends the whole test on failure, because the lines below dereference finding. The remaining
    // cases and the check of the rows are then skipped.
    ASSERT_TRUE(finding);
    // Steps are compared by their displayed names, so a mismatch prints readable text.
    EXPECT_EQ(step_name(finding->step, "game-a"), step_name(c.finding->step, "game-a"));
    EXPECT_EQ(finding->what, c.finding->what);
    EXPECT_EQ(finding->advice, c.finding->advice);
    // A finding decided by the failure alone may have no symptom, hence the condition. Cases that
    // expect no finding have already left the loop and do not count towards the rows.
    if (const auto symptom = recognise(c.said, c.failure)) recognised.insert(symptom->symptom);
  }
  // Every row of the table is reached by one of the cases.
  for (const Symptom& symptom : kSymptoms) {
    // Adding a row to kSymptoms without a case that reaches it fails here. So does a row hidden by
    // another that matches the same input first, since its address is not collected.
    EXPECT_TRUE(recognised.contains(&symptom)) << "no case for the row saying " << symptom.what;
  }
}

}  // namespace
}  // namespace shell
