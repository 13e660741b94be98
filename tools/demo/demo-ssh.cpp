// The demo's stand-in for ssh. scripts/demo puts a wrapper named `ssh` first on the console's
// PATH that runs
//
//   demo-ssh GUI_SESSION CONFIG SSH_ARGUMENT...
//
// It accepts exactly the command line that the console's system ssh link passes (the same
// arguments, built by the same code, for the build's default host) and then, instead of
// logging in anywhere, replaces itself with the local GUI_SESSION reading CONFIG. Nothing taken
// from the ssh arguments is ever run: any other command line ends here with ssh's failure
// status, as a refused login would. For the demo only; a deployed console uses the real ssh.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "control/client.hpp"

namespace {

constexpr int kSshFailure = 255;  // what ssh exits with when the connection fails

std::string quoted(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) {
    if (!text.empty()) text += ' ';
    text += '"' + arg + '"';
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: demo-ssh GUI_SESSION CONFIG SSH_ARGUMENT...\n";
    return 2;
  }
  const std::string tool = argv[1];
  const std::string config = argv[2];
  const std::vector<std::string> given(argv + 3, argv + argc);
  const std::vector<std::string> expected =
      control::client_arguments(control::ClientOptions::default_host());
  if (given != expected) {
    std::cerr << "demo ssh: refusing " << quoted(given) << "\n"
              << "demo ssh: it only answers the console's own command line " << quoted(expected)
              << "\n";
    return kSshFailure;
  }
  std::vector<char*> tool_argv{const_cast<char*>(tool.c_str()), const_cast<char*>("--config"),
                               const_cast<char*>(config.c_str()), nullptr};
  ::execv(tool.c_str(), tool_argv.data());
  std::cerr << "demo ssh: cannot start " << tool << ": " << std::strerror(errno) << "\n";
  return kSshFailure;
}
