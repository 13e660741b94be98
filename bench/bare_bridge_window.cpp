// A bare WebKitGTK window whose page does nothing but what the console's page does most: ask
// the native side through a script message handler with reply ("reply", the console's bridge
// path: a JSON text out, a JSON text of about 600 bytes back, parsed) or only wait on a timer
// and a resolved promise ("timer"), every PERIOD_MS milliseconds. bench/bare_bridge_soak.sh
// watches its web process, to tell memory that WebKit keeps per reply from what the console's
// page keeps.
//
//   bare_bridge_window reply|timer PERIOD_MS
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "shell/webview/painting.hpp"
#include "shell/webview/script_engine.hpp"

namespace {

std::string reply_text() {
  std::string text = R"({"backend":"web","connected":false,"buttons":[],"state":{)";
  for (int i = 0; i < 20; ++i) {
    text += "\"field" + std::to_string(i) + "\":\"value number " + std::to_string(i) + "\",";
  }
  return text + R"("end":1}})";
}

const std::string kReply = reply_text();

gboolean answer(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                gpointer) {
  char* text = jsc_value_to_string(message);
  g_free(text);
  JSCValue* value = jsc_value_new_string(jsc_value_get_context(message), kReply.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  return TRUE;
}

std::string page(bool reply, int period_ms) {
  const std::string ask = reply ? "await window.webkit.messageHandlers.bridge.postMessage("
                                  "JSON.stringify({cmd: 'controller_state', args: {mode: 'auto'}}))"
                                : R"(await Promise.resolve('{"a":[1,2,3]}'))";
  return "<html><body><p id=count>0</p><script>let n = 0; async function loop() {"
         "const value = JSON.parse(" +
         ask +
         "); n += 1; if (n % 1000 === 0) document.getElementById('count').textContent = n;"
         "setTimeout(loop, " +
         std::to_string(period_ms) + "); } loop();</script></body></html>";
}

}  // namespace

int main(int argc, char** argv) {
  shell::webview::paint_layers_on_cpu();
  shell::webview::interpret_page_scripts();
  gtk_init(&argc, &argv);
  if (argc != 3 || (std::strcmp(argv[1], "reply") != 0 && std::strcmp(argv[1], "timer") != 0)) {
    g_printerr("usage: bare_bridge_window reply|timer PERIOD_MS\n");
    return 2;
  }
  const bool reply = std::strcmp(argv[1], "reply") == 0;
  const int period_ms = std::atoi(argv[2]);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bridge",
                                                                         nullptr);
  g_signal_connect(content, "script-message-with-reply-received::bridge", G_CALLBACK(answer),
                   nullptr);
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare bridge");
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 720);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page(reply, period_ms).c_str(),
                            "bare://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
