/*
 * Builds the program's full command table by passing one table through three registration
 * functions in turn.
 */
#include "shell/commands.hpp"

#include "link/client.hpp"

namespace shell {

CommandTable make_command_table() {
  CommandTable table;
  register_link_commands(table, [] { return control::start_client_link(); });
  register_direct_commands(table);
  register_ui_release_commands(table);
  return table;
}

}  // namespace shell
