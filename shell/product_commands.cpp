#include "shell/commands.hpp"

#if __has_include("link/client.hpp")
#include "link/client.hpp"
#define CONSOLE_HAS_CLIENT_LINK 1
#endif

namespace shell {

CommandTable make_command_table() {
  CommandTable table;
#ifdef CONSOLE_HAS_CLIENT_LINK
  register_link_commands(table, [] { return control::start_client_link(); });
#else
  // Temporary until the system ssh transport is merged into this tree.
  register_link_commands(table, []() -> common::Result<std::unique_ptr<control::Link>> {
    return common::fail("The system ssh transport is not part of this build");
  });
#endif
  register_direct_commands(table);
  // sync_ui, handoff and resume (UI releases) and native_update each register here with one
  // call.
  return table;
}

}  // namespace shell
