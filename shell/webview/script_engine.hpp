// How the web process runs the page's scripts, chosen before the first web view exists.
#pragma once

#include <glib.h>

namespace shell::webview {

// JavaScriptCore's just-in-time compilers keep machine code for the page's functions and, as a
// console runs for hours, keep more of it: with them the web process grew by 12–40 MiB an hour
// and did not settle; with the scripts interpreted it stays flat. The page's scripts are light
// (the scene draws through WebGL, the menus change a few nodes per key), so interpreting them
// costs little. The web process inherits the variable; a value already set by the user's
// environment is kept.
inline void interpret_page_scripts() { g_setenv("JSC_useJIT", "false", FALSE); }

}  // namespace shell::webview
