// The console's entry point: the command line is read first, without a display, so that
// --help, --version, --check, --status and a refused argument never need one.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <iostream>
#include <variant>

#include "shell/command_line.hpp"
#include "shell/commands.hpp"
#include "shell/connection_check.hpp"
#include "shell/status_sweep.hpp"
#include "shell/webview/console.hpp"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  auto parsed = shell::parse_command_line(argc, argv);
  if (const auto* exit = std::get_if<shell::ExitNow>(&parsed)) {
    std::fputs(exit->output.c_str(), stdout);
    std::fputs(exit->error.c_str(), stderr);
    return exit->status;
  }
  const auto& options = std::get<shell::RunOptions>(parsed);
  if (options.status) {
    // The progress line goes where a person watches, never into a file or pipe of rows.
    std::ostream* progress = ::isatty(STDERR_FILENO) == 1 ? &std::cerr : nullptr;
    return shell::run_status_sweep(
        {.hosts = options.status_hosts, .jobs = options.jobs, .json = options.json}, std::cout,
        progress);
  }
  if (options.check) {
    control::ClientOptions client;
    client.host = options.host;
    return shell::run_connection_check(client, std::cout);
  }
  shell::webview::ConsoleOptions console;
  if (options.host_given) console.title_suffix = " \u00b7 " + options.host;
  console.scene = options.scene;
  console.host = options.host;
  console.notify = options.notify;
  shell::webview::run_console(shell::make_command_table(options.host), console);
}
