// How WebKit paints the page, chosen before the first web view exists.
#pragma once

#include <glib.h>
#include <webkit2/webkit2.h>

#include "shell/render_device.hpp"

namespace shell::webview {

// WebKit's GPU painting of page layers (Skia on GL) disturbs the background scene's WebGL
// drawing under Mesa: once an overlay such as the on-screen keyboard has been painted, every
// textured quad of the scene samples one texel and the backdrop turns into flat blocks until the
// page reloads. Painting the layers on the CPU keeps the scene intact; the scene itself still
// draws through WebGL. The web process inherits the variable; a value already set by the user's
// environment is kept.
inline void paint_layers_on_cpu() { g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE); }

// Without a GPU, Mesa composites the page's layers in software and WebKit then copies every
// composited frame into shared memory for the window: a frame in which only the scene's canvas
// changed costs the web process about twice as much as painting the page on the CPU into one
// picture, which WebKit does without accelerated compositing (the scene still draws through
// WebGL, and its picture is taken into the page's). Where a GPU is there, the layers are
// composited on it, as WebKit does by default.
inline void composite_on_gpu_only(WebKitSettings* settings) {
  if (!has_gpu_render_node()) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
}

}  // namespace shell::webview
