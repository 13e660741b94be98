#include "control/client.hpp"
#include "shell/commands.hpp"

namespace shell {

CommandTable make_command_table(std::string ssh_host) {
  control::ClientOptions client;
  if (!ssh_host.empty()) client.host = std::move(ssh_host);
  CommandTable table;
  register_link_commands(table, [client] { return control::start_client_link(client); });
  register_direct_commands(table, client.host);
  register_ui_release_commands(table);
  register_native_update_command(table);
  register_alert_command(table);
  return table;
}

}  // namespace shell
