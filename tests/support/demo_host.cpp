// The local demo host: a real OpenSSH sshd on 127.0.0.1 whose user yrn runs gui-session as
// kollum through sudo, exactly as on a deployed host, and an ssh client set-up that maps the
// console's default host name to it. `make demo` starts it, puts the printed directory first on
// PATH and runs the console; closing this program's standard input shuts the host down.
//
//   demo-host TOOL   serves TOOL as /home/kollum/Vantelo/tools/gui-session to logins through
//                    this server
#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>

#include "link/client.hpp"
#include "tests/support/ssh_server.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: demo-host GUI_SESSION_PROGRAM\n";
    return 2;
  }
  if (const std::string why = test_support::SshServer::unavailable_reason(); !why.empty()) {
    std::cerr << "The demo host cannot start here: " << why << "\n";
    return 1;
  }
  // Ctrl+C in the terminal reaches the whole process group: the host stays up until the
  // script closes our input, so that sshd and the temporary files are cleaned up.
  std::signal(SIGINT, SIG_IGN);
  try {
    test_support::SshServer server;  // runs the command as the client sends it: the sudo form
    server.serve_gui_session(std::filesystem::absolute(argv[1]));
    const std::string host(control::ClientOptions::default_host());
    test_support::SshClientDir client(server, host);
    std::cout << "PATH_DIR=" << client.bin_dir().string() << std::endl;
    std::cerr << "Demo host: sshd on 127.0.0.1:" << server.port() << " serving " << host
              << " for yrn\n";
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
  } catch (const std::exception& error) {
    std::cerr << "The demo host failed: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
