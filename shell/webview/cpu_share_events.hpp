// The "cpu-share" event: what the console's process tree costs, told to the page once a second
// (shell/cpu_share.hpp), for the background scene's pacing.
#pragma once

#include <glib.h>
#include <unistd.h>

#include <memory>

#include "shell/commands.hpp"
#include "shell/cpu_share.hpp"

namespace shell::webview {

inline void emit_cpu_share_every_second(std::shared_ptr<WindowSink> window) {
  struct Source {
    TreeCpuMeter meter{getpid()};
    std::shared_ptr<WindowSink> window;
  };
  // A seconds timer: GLib wakes it together with the other timers of the same second.
  g_timeout_add_seconds_full(
      G_PRIORITY_LOW, static_cast<guint>(kCpuShareInterval.count()),
      [](gpointer data) -> gboolean {
        auto* source = static_cast<Source*>(data);
        if (const auto share = source->meter.sample()) {
          source->window->emit(kCpuShareEvent, cpu_share_payload(*share));
        }
        return G_SOURCE_CONTINUE;
      },
      new Source{.window = std::move(window)},
      [](gpointer data) { delete static_cast<Source*>(data); });
}

}  // namespace shell::webview
