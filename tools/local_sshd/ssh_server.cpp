/*
 * Builds a throwaway sshd setup out of files: keys, configuration, login log and tool name all sit
 * in one temporary directory per server, and each login runs a wrapper script written there. The
 * constructor prepares that directory first and then tries ports until sshd's own log says it is
 * listening. Later calls mostly rewrite or reread those files, so a changed tool or an added key
 * reaches the next login without a restart. Scripts at the shared sudo path find their server
 * again by walking up the process tree to the sshd command line. The client half writes an ssh
 * wrapper and a configuration from a finished server's port and keys, so a server has to exist
 * before a client directory can point to it.
 */
#include "tools/local_sshd/ssh_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "tools/local_sshd/test_accounts.hpp"

namespace test_support {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The result serves both as ssh-keygen's -t argument and as the middle of the host key's file
// name, so kRsa gives "rsa" and ssh_host_rsa_key.
std::string key_type_name(HostKeyType type) {
  switch (type) {
    case HostKeyType::kEd25519:
      return "ed25519";
    case HostKeyType::kEcdsa:
      return "ecdsa";
    case HostKeyType::kRsa:
      return "rsa";
  }
  // Reached only by a value that is none of the enumerators.
  return "ed25519";
}

// An empty passphrase is still passed after -N, as otherwise ssh-keygen would prompt for one. RSA
// and ECDSA get a fixed size, and an empty format leaves ssh-keygen's default.
std::vector<std::string> keygen_arguments(const fs::path& path, const std::string& type,
                                          const std::string& passphrase,
                                          const std::string& format) {
  std::vector<std::string> args{"ssh-keygen", "-q", "-t", type, "-N",
                                passphrase,   "-C", "",   "-f", path.string()};
  if (type == "rsa") args.insert(args.end(), {"-b", "2048"});
  if (type == "ecdsa") args.insert(args.end(), {"-b", "256"});
  if (!format.empty()) args.insert(args.end(), {"-m", format});
  return args;
}

// Binds to port 0, so that the kernel picks an unused port, and reads the choice back with
// getsockname. The port is released again before sshd binds it, so another process may take it in
// between; the constructor therefore tries several ports.
std::uint16_t free_port() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    throw std::runtime_error("cannot find a free port");
  }
  close(fd);
  // The kernel stores the port in network byte order, while the configuration needs the host's
  // number.
  return ntohs(address.sin_port);
}

}  // namespace

// Root is checked first, so an unprivileged run reports that even where sshd is missing too. The
// constructor throws the same text.
std::string SshServer::unavailable_reason() {
  if (geteuid() != 0) return "the test sshd needs root to create the users yrn and kollum";
  if (access("/usr/sbin/sshd", X_OK) != 0) return "/usr/sbin/sshd is not installed";
  return {};
}

void ensure_test_users() { acquire_test_accounts(); }

const std::string& test_user_password() { return acquire_test_accounts(); }

namespace {

// Shared by serve_gui_session, which writes the file, and the dispatcher script, which looks for
// it beside the configuration.
constexpr std::string_view kServedToolName = "served-gui-session";

// What sudo starts at kGuiSessionPath. Servers of tests running side by side share that path,
// so it picks the tool by the sshd this login came through: the listening sshd is the first
// ancestor whose title or command line shows "/usr/sbin/sshd … -f CONFIG" (the per-login ones
// show only the user), and a
// tool that server serves sits beside its configuration. Otherwise the machine's tool runs.
std::string dispatcher_script() {
  // For the command line "/usr/sbin/sshd -D -E /tmp/x/sshd.log -f /tmp/x/sshd_config", tr turns
  // the NULs into spaces, sed prints /tmp/x/sshd_config, and the tool becomes
  // /tmp/x/served-gui-session. A path with a space would be cut there. If that tool is not
  // executable, the walk stops and the machine's tool runs. A parent that cannot be read leaves
  // pid empty, which counts as 0 and ends the loop as well.
  return "# Runs the gui-session of the test sshd this login came through.\n"
         "pid=$PPID\n"
         "while [ \"${pid:-0}\" -gt 1 ]; do\n"
         "  config=$(tr '\\0' ' ' <\"/proc/$pid/cmdline\" 2>/dev/null |\n"
         "           sed -n 's|^\\(sshd: \\)\\{0,1\\}/usr/sbin/sshd .* -f \\(/[^ ]*\\).*|\\2|p')\n"
         "  if [ -n \"$config\" ]; then\n"
         "    tool=\"${config%/*}/" +
         std::string(kServedToolName) +
         "\"\n"
         "    [ -x \"$tool\" ] && exec \"$tool\" \"$@\"\n"
         "    break\n"
         "  fi\n"
         "  pid=$(sed -n 's/^PPid:[[:space:]]*//p' \"/proc/$pid/status\" 2>/dev/null)\n"
         "done\n"
         "exec " +
         shell_quote(std::string(kGuiSessionPath) + ".machine") + " \"$@\"";
}

// Needs root for the chown, and the user kollum must exist already.
void install_for_kollum(const fs::path& path, std::string_view content) {
  write_file(path, content, 0755);
  run_checked({"chown", "kollum:kollum", path.string()});
}

}  // namespace

// The tool goes in before the dispatcher, so that a dispatcher never appears ahead of the program
// it falls back to.
void install_gui_session(const fs::path& program) {
  ensure_test_users();
  install_for_kollum(std::string(kGuiSessionPath) + ".machine", read_file(program));
  install_for_kollum(kGuiSessionPath, "#!/bin/sh\n" + dispatcher_script() + "\n");
}

// Leaves the machine's ".machine" tool alone. The copy has to sit in dir(), next to sshd_config,
// because the dispatcher derives its directory from the configuration path; mode 0755 lets kollum
// run it.
void SshServer::serve_gui_session(const fs::path& program) {
  write_file(dir() / kServedToolName, read_file(program), 0755);
  install_for_kollum(kGuiSessionPath, "#!/bin/sh\n" + dispatcher_script() + "\n");
}

// The interpreter line and the final newline are added here, so the body should bring neither.
fs::path write_script(const fs::path& dir, const std::string& name, std::string_view body) {
  fs::path path = dir / name;
  write_file(path, "#!/bin/sh\n" + std::string(body) + "\n", 0755);
  return path;
}

fs::path write_echo_tool(const fs::path& dir) {
  return write_script(dir, "echo-tool",
                      "while IFS= read -r line; do printf '{\"ok\":true,\"value\":%s}\\n' "
                      "\"$line\"; done");
}

SshServer::SshServer(SshServerOptions options) : options_(std::move(options)) {
  if (auto why = unavailable_reason(); !why.empty()) throw std::runtime_error(why);
  ensure_test_users();
  // The login users run the ForceCommand wrapper and the tools from here.
  if (chmod(dir().c_str(), 0755) != 0) throw std::runtime_error("chmod of the sshd dir failed");

  // Both passphrase and format are empty: sshd has to load these keys unattended.
  for (HostKeyType type : options_.host_keys) {
    run_checked(keygen_arguments(host_key_path(type), key_type_name(type), "", ""));
  }
  client_key_ = dir() / "id_ed25519";
  run_checked(keygen_arguments(client_key_, "ed25519", "", ""));
  fs::create_directories(dir() / "authorized_keys");
  authorize(client_key_.string() + ".pub");

  // Writable for all, because the wrapper appends to it as yrn or kollum while root owns the file.
  write_file(dir() / "logins.log", "", 0666);
  set_tool(options_.tool);
  // The two paths are fixed when the script is written, but the tool file is read at each login,
  // which is how set_tool takes effect at once. The log line is written before any exec, so a
  // login is recorded even when its tool then fails to start.
  write_script(dir(), "force-command",
               "# Records the command as sshd received it, then runs the test's tool.\n"
               "printf '%s %s\\n' \"$(id -un)\" \"$SSH_ORIGINAL_COMMAND\" >> " +
                   shell_quote((dir() / "logins.log").string()) +
                   "\n"
                   "tool=$(cat " +
                   shell_quote((dir() / "tool").string()) +
                   ")\n"
                   "if [ -n \"$tool\" ]; then exec \"$tool\"; fi\n"
                   "exec /bin/sh -c \"$SSH_ORIGINAL_COMMAND\"");

  std::string failure;
  // Each attempt takes a fresh port, since a failure may just mean that the last one was taken.
  // The exception carries the text of the last failure.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (try_start(free_port(), failure)) return;
  }
  throw std::runtime_error("sshd did not start: " + failure);
}

// Writes the configuration, starts sshd and waits up to 10 s for it to listen. On success sshd_
// and port_ are set; on failure they stay untouched, `failure` holds the log, and the local Child
// kills and reaps what is still running.
bool SshServer::try_start(std::uint16_t port, std::string& failure) {
  std::ostringstream config;
  config << "ListenAddress 127.0.0.1\n"
         << "Port " << port << "\n";
  for (HostKeyType type : options_.host_keys)
    config << "HostKey " << host_key_path(type).string() << "\n";
  // sshd replaces %u with the login name, which matches the per-user files that authorize()
  // writes.
  config << "PidFile " << (dir() / "sshd.pid").string() << "\n"
         << "AuthorizedKeysFile " << (dir() / "authorized_keys").string() << "/%u\n"
         << "StrictModes no\n"
         << "UsePAM no\n"
         << "PermitTTY no\n"
         << "AllowUsers yrn kollum\n"
         << "PasswordAuthentication yes\n"
         << "KbdInteractiveAuthentication no\n"
         << "PubkeyAuthentication yes\n"
         << "PermitRootLogin no\n"
         << "AllowTcpForwarding no\n"
         << "AllowAgentForwarding no\n"
         << "X11Forwarding no\n"
         << "PrintMotd no\n"
         << "LogLevel DEBUG1\n"
         << "ForceCommand " << (dir() / "force-command").string() << "\n";
  // sshd keeps the first value it reads for most keywords, so an extra line adds settings but does
  // not override one already written above.
  for (const auto& line : options_.extra_config) config << line << "\n";
  const fs::path config_path = dir() / "sshd_config";
  const fs::path log_path = dir() / "sshd.log";
  write_file(config_path, config.str(), 0644);
  // Emptied for each attempt, so that neither the search for the listening line nor the failure
  // text picks up output of an earlier one.
  write_file(log_path, "", 0644);

  // With -D sshd stays in the foreground, so the Child's pid is the listening server itself, which
  // pid() and the destructor depend on.
  std::vector<std::string> command{"/usr/sbin/sshd",  "-D", "-E",
                                   log_path.string(), "-f", config_path.string()};
  if (!options_.replaced_paths.empty()) {
    // unshare and sh exec into sshd: the process stays the one started here, and its command
    // line is sshd's, as the dispatcher looks for it.
    std::string mounts;
    // Counts only the entries with text, giving replaced-0, replaced-1 and so on; directories need
    // no file.
    int index = 0;
    for (const auto& [path, text] : options_.replaced_paths) {
      if (text) {
        const fs::path replacement = dir() / ("replaced-" + std::to_string(index++));
        write_file(replacement, *text, 0440);
        mounts += "mount --bind " + shell_quote(replacement.string()) + " " + shell_quote(path);
      } else {
        mounts += "mount -t tmpfs -o mode=0755 none " + shell_quote(path);
      }
      mounts += " && ";
    }
    // The word "sh" fills $0, so the sshd command that follows becomes "$@". The mounts are joined
    // with &&: if one fails, the shell ends without starting sshd, and the loop below sees the
    // exit. Private propagation keeps the mounts from reaching the rest of the machine.
    command.insert(command.begin(), {"unshare", "--mount", "--propagation", "private", "--",
                                     "/bin/sh", "-c", mounts + "exec \"$@\"", "sh"});
  }
  // The child's own output goes to the same log, so errors from before sshd opens it, or from
  // unshare and mount, also end up in `failure`.
  auto sshd = std::make_unique<Child>(
      command, SpawnOptions{.errors_to_output = true, .output_file = log_path});
  const std::string listening = "Server listening on 127.0.0.1 port " + std::to_string(port);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (log().find(listening) != std::string::npos) {
      sshd_ = std::move(sshd);
      port_ = port;
      return true;
    }
    if (sshd->exited()) {
      failure = log();
      return false;
    }
    std::this_thread::sleep_for(10ms);
  }
  failure = "not listening after 10 s: " + log();
  return false;
}

// SIGTERM lets sshd shut down by itself, where Child's destructor would use SIGKILL. Waiting here
// means sshd has ended before dir_ is removed.
SshServer::~SshServer() {
  if (sshd_) {
    kill(sshd_->pid(), SIGTERM);
    sshd_->wait();
  }
}

fs::path SshServer::host_key_path(HostKeyType type) const {
  return dir() / ("ssh_host_" + key_type_name(type) + "_key");
}

// Appends by rewriting, so keys authorised earlier stay valid. On the first call the user files do
// not exist yet, so this counts on read_file giving empty text for a missing file. The public key
// must end in a newline, as ssh-keygen writes it, or the next key would join its line.
void SshServer::authorize(const fs::path& public_key) {
  const std::string line = read_file(public_key);
  for (const char* user : {"yrn", "kollum"}) {
    const fs::path file = dir() / "authorized_keys" / user;
    write_file(file, read_file(file) + line, 0644);
  }
}

fs::path SshServer::add_client_key(const std::string& name, const std::string& type,
                                   const std::string& passphrase, const std::string& format) {
  fs::path path = dir() / name;
  run_checked(keygen_arguments(path, type, passphrase, format));
  authorize(path.string() + ".pub");
  return path;
}

// Takes the first two words of each .pub file, the algorithm and the base64 key, and drops any
// comment. The brackets and port are the form ssh looks up for a port other than 22.
std::string SshServer::known_hosts() const {
  std::string lines;
  for (HostKeyType type : options_.host_keys) {
    std::istringstream key(read_file(host_key_path(type).string() + ".pub"));
    std::string algorithm;
    std::string blob;
    key >> algorithm >> blob;
    lines += "[127.0.0.1]:" + std::to_string(port_) + " " + algorithm + " " + blob + "\n";
  }
  return lines;
}

// ssh-keygen prints a line such as "256 SHA256:… comment (ED25519)"; the second word is the
// fingerprint. The type must be among options_.host_keys, else there is no key file and
// run_checked throws.
std::string SshServer::fingerprint(HostKeyType type) const {
  std::istringstream line(run_checked(
      {"ssh-keygen", "-l", "-E", "sha256", "-f", host_key_path(type).string() + ".pub"}));
  std::string bits;
  std::string fingerprint;
  line >> bits >> fingerprint;
  return fingerprint;
}

// The wrapper runs the whole text as one program name, so it cannot carry arguments.
void SshServer::set_tool(const std::string& program) { write_file(dir() / "tool", program, 0644); }

// Keeps just the file name, so a second program of the same name replaces the first, and a name
// the server uses itself, such as "tool" or "sshd_config", would overwrite that file.
fs::path SshServer::readable_copy(const fs::path& program) const {
  fs::path copy = dir() / program.filename();
  write_file(copy, read_file(program), 0755);
  return copy;
}

std::string SshServer::log() const { return read_file(dir() / "sshd.log"); }

// Searches the whole log, so text from an earlier login satisfies it at once; wait for something
// specific to the login in question.
bool SshServer::wait_for_log(std::string_view text, std::chrono::milliseconds timeout) const {
  return eventually([&] { return log().find(text) != std::string::npos; }, timeout);
}

// Splits at the first space, so the command keeps its own: "yrn ls -l /tmp" gives user yrn and
// command "ls -l /tmp". A login without a command gives an empty one.
std::vector<Login> SshServer::logins() const {
  std::vector<Login> logins;
  std::istringstream lines(read_file(dir() / "logins.log"));
  std::string line;
  while (std::getline(lines, line)) {
    const auto space = line.find(' ');
    if (space == std::string::npos) continue;
    logins.push_back({line.substr(0, space), line.substr(space + 1)});
  }
  return logins;
}

SshClientDir::SshClientDir(const SshServer& server, const std::string& host_name, bool known_host)
    : SshClientDir(server, host_name, SshClientOptions{.known_host = known_host}) {}

// Explicit known-hosts lines win over the known_host flag. With neither, the file is empty and ssh
// meets an unknown host. Here and in the other constructors bin_dir_ is built from dir_, so dir_
// must stay declared first.
SshClientDir::SshClientDir(const SshServer& server, const std::string& host_name,
                           const SshClientOptions& options)
    : bin_dir_(dir_.path() / "bin") {
  const std::string known_hosts = !options.known_hosts.empty() ? options.known_hosts
                                  : options.known_host         ? server.known_hosts()
                                                               : "";
  write({{.name = host_name, .server = &server, .identity = options.identity}}, known_hosts);
}

SshClientDir::SshClientDir(const std::vector<SshAlias>& aliases, const std::string& known_hosts)
    : bin_dir_(dir_.path() / "bin") {
  write(aliases, known_hosts);
}

SshClientDir::SshClientDir(const std::vector<std::pair<std::string, const SshServer*>>& hosts)
    : bin_dir_(dir_.path() / "bin") {
  std::vector<SshAlias> mappings;
  std::string known_hosts;
  for (const auto& [name, server] : hosts) {
    mappings.push_back({.name = name, .server = server, .identity = server->client_key()});
    known_hosts += server->known_hosts();
  }
  write(mappings, known_hosts);
}

void SshClientDir::write(const std::vector<SshAlias>& hosts, const std::string& known_hosts) {
  fs::create_directories(bin_dir_);
  const fs::path known_hosts_file = dir_.path() / "known_hosts";
  write_file(known_hosts_file, known_hosts, 0644);
  std::string config;
  for (const auto& host : hosts) {
    config += "Host " + host.name + "\n";
    // ssh takes the first value it reads of an option: the entry's own lines come first.
    for (const auto& option : host.options) config += "  " + option + "\n";
    // Without a server the entry consists of its own options alone, so these must supply the
    // address.
    if (host.server) {
      const fs::path identity = host.identity.empty() ? host.server->client_key() : host.identity;
      config += "  HostName 127.0.0.1\n  Port " + std::to_string(host.server->port()) +
                "\n  IdentityFile " + identity.string() + "\n";
    }
  }
  // Comes last so that it just fills in what the entries left open. No agent and no default keys
  // are tried, so a login succeeds or fails by the configured identity; the machine's known hosts
  // are left out, and ssh does not add keys to the file by UpdateHostKeys.
  config +=
      "Host *\n"
      "  IdentitiesOnly yes\n"
      "  IdentityAgent none\n"
      "  UserKnownHostsFile " +
      known_hosts_file.string() +
      "\n"
      "  GlobalKnownHostsFile /dev/null\n"
      "  UpdateHostKeys no\n"
      "  LogLevel ERROR\n";
  write_file(this->config(), config, 0644);
  // The full path matters: with bin_dir_ first on PATH, a plain "ssh" would start this wrapper
  // again.
  write_script(bin_dir_, "ssh",
               "exec /usr/bin/ssh -F " + shell_quote(this->config().string()) + " \"$@\"");
}

}  // namespace test_support
