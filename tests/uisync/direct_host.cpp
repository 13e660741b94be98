// A second SSH server for the page's own direct connections (`probe`, `connect`): a real sshd
// on 127.0.0.1 with an ed25519 host key whose ForceCommand runs TOOL for every login, whatever
// command the client asked for (the command is recorded in the logins file).
//
//   direct-host TOOL
//
// Prints, one per line: PORT=…, FINGERPRINT=… (the host key's, as ssh-keygen -l prints it),
// KEY=… (a private key authorised for yrn and kollum), LOG=… (sshd's log) and LOGINS=… (one
// "<user> <command>" line per session that started a command). Runs until its input closes.
#include <iostream>
#include <string>

#include "tools/local_sshd/skip_status.hpp"
#include "tools/local_sshd/ssh_server.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: direct-host TOOL\n";
    return 2;
  }
  if (const std::string why = test_support::SshServer::unavailable_reason(); !why.empty()) {
    std::cerr << "The direct host cannot start here: " << why << "\n";
    return test_support::kSkipStatus;  // the tests that need it skip
  }
  try {
    test_support::SshServer server({.tool = argv[1]});
    std::cout << "PORT=" << server.port() << "\n"
              << "FINGERPRINT=" << server.fingerprint(test_support::HostKeyType::kEd25519) << "\n"
              << "KEY=" << server.client_key().string() << "\n"
              << "LOG=" << (server.dir() / "sshd.log").string() << "\n"
              << "LOGINS=" << (server.dir() / "logins.log").string() << std::endl;
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
  } catch (const std::exception& error) {
    std::cerr << "The direct host failed: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
