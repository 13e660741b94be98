// The local demo host: a real OpenSSH sshd on 127.0.0.1 whose user yrn runs gui-session as
// kollum through sudo, exactly as on a deployed host, and an ssh client set-up that maps the
// console's default host name to it. `make demo-sshd` starts it, puts the printed directory
// first on PATH and runs the console; closing this program's standard input shuts the host
// down.
//
//   demo-host TOOL   serves TOOL as /home/kollum/Vantelo/tools/gui-session to logins through
//                    this server
//   demo-host NAME=TOOL...   one server per NAME, each serving its TOOL; the ssh set-up maps
//                    each NAME to its server (for consoles started with --host NAME)
#include <csignal>
#include <filesystem>
#include <iostream>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "control/client.hpp"
#include "tools/local_sshd/skip_status.hpp"
#include "tools/local_sshd/ssh_server.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: demo-host GUI_SESSION_PROGRAM | demo-host NAME=GUI_SESSION_PROGRAM...\n";
    return 2;
  }
  if (const std::string why = test_support::SshServer::unavailable_reason(); !why.empty()) {
    std::cerr << "The demo host cannot start here: " << why << "\n";
    return test_support::kSkipStatus;  // the tests that need it skip
  }
  // Ctrl+C in the terminal reaches the whole process group: the host stays up until the
  // script closes our input, so that sshd and the temporary files are cleaned up.
  std::signal(SIGINT, SIG_IGN);
  try {
    std::list<test_support::SshServer> servers;  // they stay where they are made
    std::vector<std::pair<std::string, const test_support::SshServer*>> names;
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      const auto equals = arg.find('=');
      const std::string name = equals == std::string::npos
                                   ? std::string(control::ClientOptions::default_host())
                                   : arg.substr(0, equals);
      const std::string tool = equals == std::string::npos ? arg : arg.substr(equals + 1);
      // Each runs the command as the client sends it: the sudo form.
      auto& server = servers.emplace_back();
      server.serve_gui_session(std::filesystem::absolute(tool));
      names.emplace_back(name, &server);
      std::cerr << "Demo host: sshd on 127.0.0.1:" << server.port() << " serving " << name
                << " for yrn\n";
    }
    test_support::SshClientDir client(names);
    std::cout << "PATH_DIR=" << client.bin_dir().string() << std::endl;
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
  } catch (const std::exception& error) {
    std::cerr << "The demo host failed: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
