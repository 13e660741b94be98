#include "shell/commands.hpp"

#include "link/client.hpp"

namespace shell {

CommandTable make_command_table() {
  CommandTable table;
  register_link_commands(table, [] { return control::start_client_link(); });
  register_ui_release_commands(table);
  // connect and probe (direct SSH) and native_update each register here with one call.
  return table;
}

}  // namespace shell
