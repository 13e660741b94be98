// How WebKit paints the page's layers, chosen before the first web view exists.
#pragma once

#include <glib.h>

namespace shell::webview {

// WebKit's GPU painting of page layers (Skia on GL) disturbs the background scene's WebGL
// drawing under Mesa: once an overlay such as the on-screen keyboard has been painted, every
// textured quad of the scene samples one texel and the backdrop turns into flat blocks until the
// page reloads. Painting the layers on the CPU keeps the scene intact; the scene itself still
// draws through WebGL. The web process inherits the variable; a value already set by the user's
// environment is kept.
inline void paint_layers_on_cpu() { g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE); }

}  // namespace shell::webview
