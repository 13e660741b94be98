#include "shell/webview/console.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "common/json.hpp"
#include "common/secure_wipe.hpp"
#include "release_key.hpp"
#include "shell/alert_desk.hpp"
#include "shell/config.hpp"
#include "shell/dispatch.hpp"
#include "shell/page_files.hpp"
#include "shell/webview/cpu_share_events.hpp"
#include "shell/webview/desktop_notifications.hpp"
#include "shell/webview/glib_handle.hpp"
#include "shell/webview/lockdown.hpp"
#include "shell/webview/painting.hpp"
#include "shell/webview/script_engine.hpp"

namespace shell::webview {

namespace {

using common::Json;
using common::Result;

[[noreturn]] void fail_start(std::string_view cause) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(kStartFailurePrefix.size()),
               kStartFailurePrefix.data(), static_cast<int>(cause.size()), cause.data());
  std::exit(EXIT_FAILURE);
}

// Why no window can open: the display named (or none), and what works without one.
std::string display_failure() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  std::string named;
  if (wayland != nullptr && *wayland != '\0') named = std::string("the Wayland display ") + wayland;
  if (x11 != nullptr && *x11 != '\0') {
    named += (named.empty() ? "the X display " : " or the X display ") + std::string(x11);
  }
  const std::string cause = named.empty()
                                ? "there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"
                                : named + " could not be opened";
  return cause +
         "; --check tests the connection without a window, and in a source tree `make demo` "
         "runs the console on a private X server when there is no display";
}

// Work from any thread, queued on the default main context (never run inline, so a body that
// posts from the main thread does not re-enter the caller).
class GLibMainThread final : public MainThread {
 public:
  void post(std::move_only_function<void()> work) override {
    using Work = std::move_only_function<void()>;
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
          (*static_cast<Work*>(data))();
          return G_SOURCE_REMOVE;
        },
        new Work(std::move(work)), [](gpointer data) { delete static_cast<Work*>(data); });
    g_source_attach(source, nullptr);
    g_source_unref(source);
  }
};

// A weak reference to the view that any thread may hold; it empties when the view goes.
class WeakView {
 public:
  explicit WeakView(WebKitWebView* view) { g_weak_ref_init(&ref_, view); }
  ~WeakView() { g_weak_ref_clear(&ref_); }
  WeakView(const WeakView&) = delete;
  WeakView& operator=(const WeakView&) = delete;
  GObjectRef<WebKitWebView> get() {
    return adopt(static_cast<WebKitWebView*>(g_weak_ref_get(&ref_)));
  }

 private:
  GWeakRef ref_{};
};

void run_script_now(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(
      view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        // A failing script reports nothing: the page owns its listeners.
        GErrorPtr error;
        GError* raw = nullptr;
        GObjectRef<JSCValue> value(
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &raw));
        error.reset(raw);
      },
      nullptr);
}

// The window "main" as command bodies see it, from any thread.
class ViewSink final : public WindowSink {
 public:
  ViewSink(WebKitWebView* view, std::shared_ptr<MainThread> main_thread)
      : view_(std::make_shared<WeakView>(view)), main_thread_(std::move(main_thread)) {}

  void emit(std::string_view event, const Json& payload) override {
    std::string script = "window.__vanteloBridge && window.__vanteloBridge.dispatch(";
    common::append_compact_json(script, Json(event));
    script += ',';
    common::append_compact_json(script, payload);
    script += ')';
    run_script(std::move(script));
  }

  void run_script(std::string script) override {
    main_thread_->post([view = view_, script = std::move(script)] {
      if (auto held = view->get()) run_script_now(held.get(), script);
    });
  }

  void reload() override {
    main_thread_->post([view = view_] {
      if (auto held = view->get()) webkit_web_view_reload(held.get());
    });
  }

  // The process then ends with status 0, as when the window closes.
  void exit_application() override {
    main_thread_->post([] { quit_console(); });
  }

 private:
  std::shared_ptr<WeakView> view_;
  std::shared_ptr<MainThread> main_thread_;
};

// The answer to one bridge message, given back through WebKit's reply object.
Responder reply_responder(WebKitScriptMessageReply* reply, JSCContext* js_context) {
  std::shared_ptr<WebKitScriptMessageReply> held(webkit_script_message_reply_ref(reply),
                                                 webkit_script_message_reply_unref);
  std::shared_ptr<JSCContext> context(retain(js_context).release(), g_object_unref);
  return Responder([held, context](Result<Json> result) {
    g_assert(g_main_context_is_owner(g_main_context_default()));
    if (result) {
      const std::string text = common::compact_json(*result);
      auto value = adopt(jsc_value_new_string(context.get(), text.c_str()));
      webkit_script_message_reply_return_value(held.get(), value.get());
    } else {
      webkit_script_message_reply_return_error_message(held.get(), result.error().c_str());
    }
  });
}

std::optional<std::string> builtin_file(std::string_view path) {
  const std::string name = std::string(kPageResourcePrefix) + std::string(path);
  GBytesPtr bytes(g_resources_lookup_data(name.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
  if (!bytes) return std::nullopt;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  return std::string(data, size);
}

// Hands a finished page response to WebKit. The status and every header go into the
// response's own header set as well, since fetch() sees only those.
void finish_request(WebKitURISchemeRequest* request, PageResponse response) {
  const auto size = static_cast<gint64>(response.body.size());
  auto* body = new std::string(std::move(response.body));
  GBytesPtr bytes(g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
      body));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto answer = adopt(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response.status), nullptr);
  if (auto type = response.header("Content-Type")) {
    webkit_uri_scheme_response_set_content_type(answer.get(), std::string(*type).c_str());
  }
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const Header& header : response.headers) {
    soup_message_headers_append(headers, header.name.c_str(), header.value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(answer.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

// The window "main": its webview, the page scheme and the bridge. Lives as long as the event
// loop runs; the signal handlers point into it.
class MainWindow {
 public:
  static Result<std::unique_ptr<MainWindow>> create(
      AppState state, std::shared_ptr<const CommandTable> table,
      std::shared_ptr<const update::NativeUpdateSettings> updater, const ConsoleOptions& options);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

 private:
  MainWindow(AppState state, std::string title_suffix)
      : state_(std::move(state)), title_suffix_(std::move(title_suffix)) {}

  static void serve_page(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer self);
  static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                WebKitPolicyDecisionType type, gpointer);
  static void on_title(WebKitWebView* view, GParamSpec*, gpointer self);
  // The application's activation (a click on one of its notifications): the window comes to
  // the front, out of its minimised state.
  void activate(const std::string& activation_token);

  AppState state_;
  std::string title_suffix_;  // after every title the window shows
  std::shared_ptr<MainThread> main_thread_ = std::make_shared<GLibMainThread>();
  std::unique_ptr<Dispatcher> dispatcher_;
  GObjectRef<WebKitWebContext> context_;
  GObjectRef<WebKitUserContentManager> content_manager_;
  GtkWidget* window_ = nullptr;    // owned by GTK's list of toplevels
  WebKitWebView* view_ = nullptr;  // owned by the window
};

Result<std::unique_ptr<MainWindow>> MainWindow::create(
    AppState state, std::shared_ptr<const CommandTable> table,
    std::shared_ptr<const update::NativeUpdateSettings> updater, const ConsoleOptions& options) {
  std::unique_ptr<MainWindow> self(new MainWindow(std::move(state), options.title_suffix));
  const std::string scheme(kPageScheme);

  self->context_ = adopt(webkit_web_context_new());
  webkit_web_context_register_uri_scheme(self->context_.get(), scheme.c_str(),
                                         &MainWindow::serve_page, self.get(), nullptr);
  // Secure, or secure-context APIs such as crypto.randomUUID() are missing from the page.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(self->context_.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  lock_down_network(self->context_.get());

  self->content_manager_ = adopt(webkit_user_content_manager_new());
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(
          self->content_manager_.get(), "bridge", nullptr)) {
    return common::fail("the webview bridge could not be registered");
  }
  g_signal_connect(self->content_manager_.get(), "script-message-with-reply-received::bridge",
                   G_CALLBACK(&MainWindow::on_bridge_message), self.get());

  auto settings = adopt(webkit_settings_new());
  composite_on_gpu_only(settings.get());
  lock_down_settings(settings.get());
#ifdef NDEBUG
  webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
#else
  webkit_settings_set_enable_developer_extras(settings.get(), TRUE);
#endif

  self->view_ = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", self->context_.get(), "user-content-manager",
      self->content_manager_.get(), "settings", settings.get(), nullptr));
  lock_down_view(self->view_);
  g_signal_connect(self->view_, "decide-policy", G_CALLBACK(&MainWindow::decide_policy), nullptr);
  // No new windows: the page has only this one.
  g_signal_connect(self->view_, "create",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                     return nullptr;
                   }),
                   nullptr);
  g_signal_connect(
      self->view_, "permission-request",
      G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer) -> gboolean {
        webkit_permission_request_deny(request);
        return TRUE;
      }),
      nullptr);

  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  self->window_ = GTK_WIDGET(window);

  auto desktop = std::make_shared<DesktopNotifications>(
      window, self->main_thread_,
      [raw = self.get()](const std::string& token) { raw->activate(token); });
  auto sink = std::make_shared<ViewSink>(self->view_, self->main_thread_);
  emit_cpu_share_every_second(sink);
  CommandContext context{
      .state = self->state_,
      .window = std::move(sink),
      .updater = std::move(updater),
      .alerts = std::make_shared<AlertDesk>(options.host, options.notify, self->main_thread_,
                                            std::move(desktop)),
  };
  self->dispatcher_ =
      std::make_unique<Dispatcher>(std::move(table), std::move(context), self->main_thread_);

  const std::string title = std::string(kWindowTitle) + self->title_suffix_;
  gtk_window_set_title(window, title.c_str());
  gtk_window_set_role(window, std::string(kMainWindowLabel).c_str());
  gtk_window_set_default_size(window, kWindowWidthPx, kWindowHeightPx);
  GdkGeometry minimum{};
  minimum.min_width = kWindowMinWidthPx;
  minimum.min_height = kWindowMinHeightPx;
  gtk_window_set_geometry_hints(window, nullptr, &minimum, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window, TRUE);
  gtk_window_set_decorated(window, TRUE);
  gtk_window_set_deletable(window, TRUE);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(self->view_, "notify::title", G_CALLBACK(&MainWindow::on_title), self.get());

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(self->view_));
  webkit_web_view_load_uri(self->view_, start_uri(options.scene, has_gpu_render_node()).c_str());
  gtk_widget_show_all(self->window_);
  gtk_window_present(window);
  return self;
}

void MainWindow::serve_page(WebKitURISchemeRequest* request, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  PageResponse response = serve_builtin(uri, &builtin_file);
  apply_synced_override(uri, response, *window->state_.ui_releases);
  finish_request(request, std::move(response));
}

gboolean MainWindow::on_bridge_message(WebKitUserContentManager*, JSCValue* message,
                                       WebKitScriptMessageReply* reply, gpointer self) {
  g_assert(g_main_context_is_owner(g_main_context_default()));
  auto* window = static_cast<MainWindow*>(self);
  Responder responder = reply_responder(reply, jsc_value_get_context(message));
  // The handler cannot tell which frame sent a message; navigation is held to the page scheme,
  // and a view that shows anything else gets no command run.
  const char* view_uri = webkit_web_view_get_uri(window->view_);
  if (view_uri == nullptr || !is_page_uri(view_uri)) {
    responder.answer(common::fail(kForeignPage));
  } else if (!jsc_value_is_string(message)) {
    responder.answer(common::fail(kMalformedMessage));
  } else {
    GCharPtr text(jsc_value_to_string(message));
    window->dispatcher_->dispatch(text.get(), std::move(responder));
    // The message may carry a password.
    common::secure_zero(text.get(), std::strlen(text.get()));
  }
  return TRUE;  // answered here or later: no other handler replies
}

gboolean MainWindow::decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri != nullptr && is_page_uri(uri)) return FALSE;
  // Main frame and subframes alike stay on the page scheme.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void MainWindow::on_title(WebKitWebView* view, GParamSpec*, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  const char* title = webkit_web_view_get_title(view);
  if (title == nullptr || *title == '\0') return;
  gtk_window_set_title(GTK_WINDOW(window->window_), (title + window->title_suffix_).c_str());
}

void MainWindow::activate(const std::string& activation_token) {
  GtkWindow* window = GTK_WINDOW(window_);
  // The service's token carries the click's time, so the window manager lets the window take
  // the focus; without one, the X server's time of now stands for the click.
  if (!activation_token.empty()) gtk_window_set_startup_id(window, activation_token.c_str());
  gtk_window_deiconify(window);
  GdkWindow* surface = gtk_widget_get_window(window_);
#ifdef GDK_WINDOWING_X11
  if (activation_token.empty() && surface != nullptr && GDK_IS_X11_WINDOW(surface)) {
    gtk_window_present_with_time(window, gdk_x11_get_server_time(surface));
    return;
  }
#endif
  gtk_window_present(window);
}

}  // namespace

void run_console(CommandTable table, const ConsoleOptions& options) {
  // 1. The application: its identity and the display.
  g_set_prgname(std::string(kApplicationId).c_str());
  g_set_application_name(std::string(kProductName).c_str());
  paint_layers_on_cpu();
  interpret_page_scripts();
  if (!gtk_init_check(nullptr, nullptr)) fail_start(display_failure());
  // Both halves of WM_CLASS are the id, which the desktop entry names as StartupWMClass (GTK's
  // start-up sets the class from the program name, so this comes after it).
  gdk_set_program_class(std::string(kApplicationId).c_str());
  // The icon the package installs under the application id (the icon theme finds it there).
  gtk_window_set_default_icon_name(std::string(kApplicationId).c_str());

  // 2. The native updater with the release public key and the console's own version.
  auto updater = std::make_shared<update::NativeUpdateSettings>();
  updater->updater.public_key = kReleasePublicKey;
  updater->updater.current_version = kVersion;

  // 3. Shared state: the empty link slot, the empty UI release store, the null draft.
  AppState state = AppState::create();

  // 4. The command table.
  auto commands = std::make_shared<const CommandTable>(std::move(table));

  // 5-6. The window "main" with its webview, the page-file hook and the start page.
  auto window =
      MainWindow::create(std::move(state), std::move(commands), std::move(updater), options);
  if (!window) fail_start(window.error());

  // 7. Until the window closes. Then nothing is torn down: a link's polite close could hold
  // the process for the SSH timeouts, and workers may still be inside libssh2 or OpenSSL,
  // whose exit-time clean-up must not run under them. Ending the process closes the link's
  // pipes and sockets; the ssh child and the web process see their ends close and stop.
  gtk_main();
  std::fflush(nullptr);
  std::_Exit(EXIT_SUCCESS);
}

void quit_console() { gtk_main_quit(); }

}  // namespace shell::webview
