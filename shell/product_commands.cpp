#include "shell/commands.hpp"

#include "link/client.hpp"

namespace shell {

CommandTable make_command_table() {
  CommandTable table;
  register_link_commands(table, [] { return control::start_client_link(); });
  register_direct_commands(table);
  // sync_ui, handoff and resume (UI releases) and native_update each register here with one
  // call.
  return table;
}

}  // namespace shell
