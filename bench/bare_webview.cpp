// The baseline of the start-up benchmark: a bare WebKitGTK window of the console's size that
// loads the same built page, served straight from page/dist by the smallest scheme handler
// WebKit allows (no bridge, no override, no policy headers).
//
// `bare_webview ROOT PATH` serves ROOT first (then page/dist) and loads PATH instead; it prints
// the page's title once the title starts with "done " and exits. The page benchmarks run in
// WebKitGTK this way.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "shell/webview/painting.hpp"
#include "shell/webview/script_engine.hpp"

namespace {

std::string first_root = PAGE_DIST;

void serve_file(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  GFile* file = g_file_new_for_path((first_root + path).c_str());
  if (!g_file_query_exists(file, nullptr)) {
    g_object_unref(file);
    file = g_file_new_for_path((std::string(PAGE_DIST) + path).c_str());
  }
  GError* error = nullptr;
  GFileInputStream* stream = g_file_read(file, nullptr, &error);
  if (stream == nullptr) {
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  } else {
    const char* type = g_str_has_suffix(path.c_str(), ".html")  ? "text/html"
                       : g_str_has_suffix(path.c_str(), ".js")  ? "text/javascript"
                       : g_str_has_suffix(path.c_str(), ".css") ? "text/css"
                                                                : nullptr;
    webkit_uri_scheme_request_finish(request, G_INPUT_STREAM(stream), -1, type);
    g_object_unref(stream);
  }
  g_object_unref(file);
}

void print_when_done(WebKitWebView* view, GParamSpec*, gpointer) {
  const char* title = webkit_web_view_get_title(view);
  if (title == nullptr || !g_str_has_prefix(title, "done ")) return;
  g_print("%s\n", title + 5);
  fflush(stdout);
  gtk_main_quit();
}

}  // namespace

int main(int argc, char** argv) {
  // Painted as the console paints, so that the two measure the same work.
  shell::webview::paint_layers_on_cpu();
  shell::webview::interpret_page_scripts();
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "bare", serve_file, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bare");
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 720);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  std::string uri = "bare://localhost/index.html";
  if (argc == 3) {
    first_root = argv[1];
    uri = std::string("bare://localhost") + argv[2];
    g_signal_connect(view, "notify::title", G_CALLBACK(print_when_done), nullptr);
    // As the console's page scheme: module scripts and images under CORS rules.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bare");
    // A page that fails shows why on standard output.
    webkit_settings_set_enable_write_console_messages_to_stdout(
        webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)), TRUE);
  }
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri.c_str());
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
