// A real OpenSSH server on 127.0.0.1 for integration tests, and a client set-up that points
// the system ssh at it.
//
// The server: /usr/sbin/sshd -D -E <log> -f <config> on a free port, with its own host keys
// (ed25519 by default; RSA and ECDSA on request), PasswordAuthentication and public keys,
// LogLevel DEBUG1 into log(), and AllowUsers yrn kollum. Both users are made usable on first
// use when running as root (test_accounts.hpp: a random password per run, locked again when
// the run ends), together with a sudoers rule that lets yrn run kGuiSessionPath as kollum
// without a password and without arguments, as deployed hosts have it — so the real
// "sudo -n -H -u kollum -- …" form works without a tty, and nothing more does.
//
// What runs after login: sshd's ForceCommand is a wrapper that appends "<user> <command as
// sshd received it>" to a log (logins()) and then runs the server's tool, as the login user:
//   - set_tool(path): the wrapper execs that program and ignores the command. Tests use this
//     to check the command line while a fake tool speaks the protocol. The program must be
//     reachable by the login user: the server's dir() is; the build tree need not be (a
//     checkout under a 0700 home), so programs from there go through readable_copy().
//   - set_tool(""): the wrapper runs the command itself (/bin/sh -c "$SSH_ORIGINAL_COMMAND"),
//     exactly as sshd would without ForceCommand; with install_gui_session() the real sudo
//     form then starts that program as kollum. The installed path is global to the machine,
//     so tests that rely on it must install the program they expect first.
//
// Client side: SshClientDir writes an `ssh` wrapper (exec /usr/bin/ssh -F <config> "$@")
// and a config that maps a host name to this server with the fixture's key and a known-hosts
// file, with or without the server's host keys in it. Put bin_dir() first on PATH.
//
// Without root the users cannot be created: unavailable_reason() says so and tests skip.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/local_sshd/process.hpp"

namespace test_support {

inline constexpr std::string_view kGuiSessionPath = "/home/kollum/Vantelo/tools/gui-session";

enum class HostKeyType { kEd25519, kEcdsa, kRsa };

struct SshServerOptions {
  // In the order of the HostKey lines of the configuration.
  std::vector<HostKeyType> host_keys{HostKeyType::kEd25519};
  // The program the ForceCommand wrapper runs; empty runs the original command.
  std::string tool{};
  // Extra sshd_config lines, e.g. "HostKeyAlgorithms +ssh-rsa".
  std::vector<std::string> extra_config{};
  // Paths that this server and every login through it see replaced, in a mount namespace of
  // the server's own (the rest of the machine keeps the real ones): a file shows the given
  // text instead, owned by root with mode 0440 (as sudo wants its rules); a directory given
  // no text shows empty. For hosts whose sudo rule or installed tool is missing.
  std::vector<std::pair<std::string, std::optional<std::string>>> replaced_paths{};
};

struct Login {
  std::string user;
  std::string command;  // as sshd received it ($SSH_ORIGINAL_COMMAND)
};

class SshServer {
 public:
  // Empty when servers can be started here, else why not (tests then skip).
  static std::string unavailable_reason();

  explicit SshServer(SshServerOptions options = {});
  ~SshServer();
  SshServer(const SshServer&) = delete;
  SshServer& operator=(const SshServer&) = delete;

  std::uint16_t port() const { return port_; }
  pid_t pid() const { return sshd_ ? sshd_->pid() : -1; }
  const std::filesystem::path& dir() const { return dir_.path(); }

  // ed25519 private key without passphrase, authorised for yrn and kollum.
  const std::filesystem::path& client_key() const { return client_key_; }

  // Makes another key pair (ssh-keygen -t <type>, optional passphrase and "-m PEM" style
  // format) authorised for both users; returns the private key's path.
  std::filesystem::path add_client_key(const std::string& name, const std::string& type = "ed25519",
                                       const std::string& passphrase = "",
                                       const std::string& format = "");

  // Lines for a known_hosts file: "[127.0.0.1]:<port> <type> <base64>", one per host key.
  std::string known_hosts() const;
  // "SHA256:…" of the host key of that type, as ssh-keygen -l prints it.
  std::string fingerprint(HostKeyType type) const;

  void set_tool(const std::string& program);

  // Logins through this server that start kGuiSessionPath (the real sudo form) run a copy of
  // `program` instead of the machine's one (install_gui_session), so that test servers that
  // run side by side each reach their own tool.
  void serve_gui_session(const std::filesystem::path& program);

  // A copy of `program` in dir(), where the login users can run it.
  std::filesystem::path readable_copy(const std::filesystem::path& program) const;

  // sshd's log so far; wait_for_log polls it until `text` shows up or the time is up.
  std::string log() const;
  bool wait_for_log(std::string_view text,
                    std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  std::vector<Login> logins() const;

 private:
  std::filesystem::path host_key_path(HostKeyType type) const;
  void authorize(const std::filesystem::path& public_key);
  bool try_start(std::uint16_t port, std::string& failure);

  SshServerOptions options_;
  TempDir dir_{"console-sshd"};
  std::filesystem::path client_key_;
  std::uint16_t port_ = 0;
  std::unique_ptr<Child> sshd_;
};

// Makes yrn and kollum usable for this process (acquire_test_accounts()). Needs root.
void ensure_test_users();

// The password that yrn and kollum have during this run.
const std::string& test_user_password();

// Installs a copy of `program` as the machine's tool that sudo starts at kGuiSessionPath for
// logins through any server that serves none of its own (SshServer::serve_gui_session), owned
// by kollum, replacing any earlier one atomically.
void install_gui_session(const std::filesystem::path& program);

// Writes an executable /bin/sh script with the given body into dir; returns its path.
std::filesystem::path write_script(const std::filesystem::path& dir, const std::string& name,
                                   std::string_view body);

// A gui-session stand-in in sh: answers every request line L with {"ok":true,"value":L}.
std::filesystem::path write_echo_tool(const std::filesystem::path& dir);

struct SshClientOptions {
  // Whether the server's host keys are in the client's known hosts.
  bool known_host = true;
  // Known-hosts lines to use instead, when not empty (e.g. another key for the server).
  std::string known_hosts{};
  // The private key ssh offers; empty: the server's client_key().
  std::filesystem::path identity{};
};

// One Host entry of a client configuration: a name for a server, with the server's client key
// unless `identity` names another, and further lines of ssh_config(5) for it ("HostKeyAlias
// other", or "HostName nowhere.invalid" where `server` is null).
struct SshAlias {
  std::string name;
  const SshServer* server = nullptr;
  std::filesystem::path identity{};
  std::vector<std::string> options{};
};

class SshClientDir {
 public:
  // host_name: the name the client config maps to the server.
  SshClientDir(const SshServer& server, const std::string& host_name, bool known_host = true);
  SshClientDir(const SshServer& server, const std::string& host_name,
               const SshClientOptions& options);
  // Several names, each mapped to its server, with every server's host keys known.
  explicit SshClientDir(const std::vector<std::pair<std::string, const SshServer*>>& hosts);
  // Any entries, with these known-hosts lines.
  SshClientDir(const std::vector<SshAlias>& aliases, const std::string& known_hosts);

  const std::filesystem::path& bin_dir() const { return bin_dir_; }
  std::filesystem::path ssh_program() const { return bin_dir_ / "ssh"; }
  std::filesystem::path config() const { return dir_.path() / "ssh_config"; }

 private:
  void write(const std::vector<SshAlias>& hosts, const std::string& known_hosts);

  TempDir dir_{"console-ssh"};
  std::filesystem::path bin_dir_;
};

}  // namespace test_support
