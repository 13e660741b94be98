// The desktop program: start-up, the window "main" with its webview, and the event loop.
#pragma once

#include <string>
#include <string_view>

#include "shell/commands.hpp"
#include "shell/config.hpp"

namespace shell::webview {

// Where the built-in page files sit in the program's compiled-in GResource.
inline constexpr std::string_view kPageResourcePrefix = "/org/vantelo/yrn2/control/page";

struct ConsoleOptions {
  // Shown after the window's title, whatever the page makes it (" · game-b" for a console
  // started with --host game-b, so that two windows for two hosts can be told apart).
  std::string title_suffix;
  // How the page's background moves; the page learns it from its start address.
  SceneMode scene = SceneMode::kAuto;
  // The host that the desktop notifications name, and which of them are sent.
  std::string host;
  NotifyLevel notify = NotifyLevel::kAll;
};

// Starts the console with the given command table and runs the event loop until the window
// closes; then the process ends at once, with status 0. The built-in files are read from
// kPageResourcePrefix in the GResources linked into the executable. A failed start ends the
// process with a message beginning "Unable to run Derevir Adavedu".
[[noreturn]] void run_console(CommandTable table, const ConsoleOptions& options = {});

// Quits the event loop: the window closes and the process ends as above. Main thread only.
void quit_console();

}  // namespace shell::webview
