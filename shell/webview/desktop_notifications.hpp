// The console's alerts on the desktop, through the desktop's notification service
// (org.freedesktop.Notifications, by libnotify), and the window's focus as GTK knows it.
// libnotify rather than GNotification: every start of the console is a process of its own with
// its own window, so none can own the application id on the session bus, through which a
// GApplication hears the clicks on its notifications; libnotify hears them on its own
// connection, so each console gets the clicks on its own.
#pragma once

#include <gtk/gtk.h>
#include <libnotify/notify.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "shell/alert_desk.hpp"
#include "shell/webview/glib_handle.hpp"

namespace shell::webview {

// libnotify's calls wait for the notification service's answer, so they run on a thread of
// their own with its own main context: the window never waits for the desktop. The thread runs
// until the process ends.
class NotificationThread {
 public:
  NotificationThread();
  NotificationThread(const NotificationThread&) = delete;
  NotificationThread& operator=(const NotificationThread&) = delete;
  void post(std::function<void()> work);

 private:
  GMainContext* context_;  // for the process's life
};

class DesktopNotifications final : public AlertDesktop {
 public:
  // `window` outlives this; clicking a notification calls `activate` on the main thread with
  // the activation token that the notification service gave, or "".
  DesktopNotifications(GtkWindow* window, std::shared_ptr<MainThread> main_thread,
                       std::function<void(const std::string& token)> activate)
      : window_(window), main_thread_(std::move(main_thread)), activate_(std::move(activate)) {}
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  bool window_focused() override;
  void show(AlertKind kind, const AlertText& text) override;
  void call_after(std::chrono::milliseconds delay, std::function<void()> work) override;

 private:
  // On the notification thread.
  void show_now(AlertKind kind, const AlertText& text);
  static void on_click(NotifyNotification* notification, char* action, gpointer self);

  GtkWindow* window_;
  std::shared_ptr<MainThread> main_thread_;
  std::function<void(const std::string&)> activate_;
  NotificationThread thread_;
  // One notification per topic, kept while the program runs: a newer alert of the topic
  // replaces the older on the desktop, and a click reaches this process while it lives.
  // The notification thread's alone.
  std::map<AlertTopic, GObjectRef<NotifyNotification>> shown_;
};

}  // namespace shell::webview
