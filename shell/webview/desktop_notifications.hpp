// The console's alerts on the desktop, through the desktop's notification service
// (org.freedesktop.Notifications, by libnotify), and the window's focus as GTK knows it.
#pragma once

#include <gtk/gtk.h>
#include <libnotify/notify.h>

#include <functional>
#include <map>

#include "shell/alert_desk.hpp"
#include "shell/webview/glib_handle.hpp"

namespace shell::webview {

class DesktopNotifications final : public AlertDesktop {
 public:
  // `window` outlives this; clicking a notification calls `activate` with the activation
  // token the notification service gave (or null) on the main thread.
  DesktopNotifications(GtkWindow* window, std::function<void(const char* token)> activate)
      : window_(window), activate_(std::move(activate)) {}
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  bool window_focused() override;
  void show(AlertKind kind, const AlertText& text) override;
  void call_after(std::chrono::milliseconds delay, std::function<void()> work) override;

 private:
  static void on_click(NotifyNotification* notification, char* action, gpointer self);

  GtkWindow* window_;
  std::function<void(const char*)> activate_;
  // One notification per topic, kept while the program runs: a newer alert of the topic
  // replaces the older on the desktop, and a click reaches this process while it lives.
  std::map<AlertTopic, GObjectRef<NotifyNotification>> shown_;
};

}  // namespace shell::webview
