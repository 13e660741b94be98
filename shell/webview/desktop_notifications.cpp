#include "shell/webview/desktop_notifications.hpp"

#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "shell/config.hpp"

namespace shell::webview {

namespace {

// A desktop session has its bus; without one there is no notification service to reach, and
// the console starts no bus of its own (GLib would launch one for the X display).
bool has_session_bus() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  std::error_code error;
  return std::filesystem::is_socket(std::filesystem::path(runtime) / "bus", error);
}

// Connects once; false when there is no notification service to talk to.
bool notifications_ready() {
  static const bool ready = [] {
    if (!has_session_bus()) return false;
    return notify_init(std::string(kProductName).c_str()) == TRUE;
  }();
  return ready;
}

// Whether the service reads the body as markup, in which case our plain text is escaped.
bool body_is_markup() {
  static const bool markup = [] {
    GList* capabilities = notify_get_server_caps();
    bool found = false;
    for (GList* item = capabilities; item != nullptr; item = item->next) {
      if (g_strcmp0(static_cast<const char*>(item->data), "body-markup") == 0) found = true;
    }
    g_list_free_full(capabilities, g_free);
    return found;
  }();
  return markup;
}

}  // namespace

NotificationThread::NotificationThread() : context_(g_main_context_new()) {
  std::thread([context = context_] {
    g_main_context_push_thread_default(context);
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    g_main_loop_run(loop);
  }).detach();
}

void NotificationThread::post(std::function<void()> work) {
  using Work = std::function<void()>;
  g_main_context_invoke_full(
      context_, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<Work*>(data))();
        return G_SOURCE_REMOVE;
      },
      new Work(std::move(work)), [](gpointer data) { delete static_cast<Work*>(data); });
}

bool DesktopNotifications::window_focused() { return gtk_window_is_active(window_) == TRUE; }

void DesktopNotifications::show(AlertKind kind, const AlertText& text) {
  thread_.post([this, kind, text] { show_now(kind, text); });
}

void DesktopNotifications::show_now(AlertKind kind, const AlertText& text) {
  if (!notifications_ready()) return;
  std::string body = text.body;
  if (body_is_markup()) {
    GCharPtr escaped(g_markup_escape_text(body.c_str(), static_cast<gssize>(body.size())));
    body = escaped.get();
  }
  const std::string icon(kApplicationId);
  auto& notification = shown_[topic_of(kind)];
  if (!notification) {
    notification = adopt(notify_notification_new(text.summary.c_str(), body.c_str(), icon.c_str()));
    // The desktop entry names the program the notification comes from.
    notify_notification_set_hint(notification.get(), "desktop-entry",
                                 g_variant_new_string(std::string(kApplicationId).c_str()));
    notify_notification_add_action(notification.get(), "default", "Show the console",
                                   &DesktopNotifications::on_click, this, nullptr);
  } else {
    notify_notification_update(notification.get(), text.summary.c_str(), body.c_str(),
                               icon.c_str());
  }
  // A stopped game server stays on the desktop until someone has seen it.
  notify_notification_set_urgency(notification.get(), kind == AlertKind::kServerStopped
                                                          ? NOTIFY_URGENCY_CRITICAL
                                                          : NOTIFY_URGENCY_NORMAL);
  // A service that does not answer leaves nothing to show; the console has no log to tell.
  GError* error = nullptr;
  if (!notify_notification_show(notification.get(), &error)) g_clear_error(&error);
}

void DesktopNotifications::on_click(NotifyNotification* notification, char*, gpointer self) {
  auto* desktop = static_cast<DesktopNotifications*>(self);
  const char* token = notify_notification_get_activation_token(notification);
  desktop->main_thread_->post(
      [desktop, token = std::string(token != nullptr ? token : "")] { desktop->activate_(token); });
}

void DesktopNotifications::call_after(std::chrono::milliseconds delay, std::function<void()> work) {
  using Work = std::function<void()>;
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
      [](gpointer data) -> gboolean {
        (*static_cast<Work*>(data))();
        return G_SOURCE_REMOVE;
      },
      new Work(std::move(work)), [](gpointer data) { delete static_cast<Work*>(data); });
}

}  // namespace shell::webview
