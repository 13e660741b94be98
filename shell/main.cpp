// The console's entry point: no arguments, no environment, no configuration file.
#include "shell/commands.hpp"
#include "shell/webview/console.hpp"

int main() { shell::webview::run_console(shell::make_command_table()); }
