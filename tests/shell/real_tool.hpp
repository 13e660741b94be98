// The real gui-session of the build served by a test sshd, for tests of the console's terminal
// commands (--check, --status).
#pragma once

#include <filesystem>
#include <string>

#include "tools/local_sshd/ssh_server.hpp"

namespace shell::testing {

// The real gui-session served to logins through `server` as the path sudo starts, with its
// content file and `configuration` beside it.
inline void serve_real_tool(test_support::SshServer& server, const std::string& configuration) {
  const std::filesystem::path program = GUI_SESSION_PROGRAM;
  test_support::write_file(server.dir() / "content.json",
                           test_support::read_file(program.parent_path() / "content.json"));
  test_support::write_file(server.dir() / "gui-session.json", configuration);
  server.serve_gui_session(program);
}

// A state directory that kollum makes itself, in a folder of the server's that it may write to.
inline std::string writable_state_dir(const test_support::SshServer& server) {
  const std::filesystem::path parent = server.dir() / "state-parent";
  std::filesystem::create_directories(parent);
  std::filesystem::permissions(parent, std::filesystem::perms::all);
  return (parent / "state").string();
}

}  // namespace shell::testing
