/*
 * Each function changes one WebKit object that the caller passes in: feature switches on the
 * settings, the proxy on the context's data manager, a signal handler on the view. No state is
 * kept between them.
 */
#include "shell/webview/lockdown.hpp"

#include <array>

namespace shell::webview {

namespace {

// No program can listen on port 0, so every connection to this proxy fails at once, and it
// never leaves the machine.
constexpr const char* kUnreachableProxy = "http://127.0.0.1:0";

constexpr std::array<const char*, 4> kNetworkFeaturesOff = {
    "LinkPreconnect", "LinkPreconnectEarlyHints", "LinkDNSPrefetch", "LinkPrefetch"};

}  // namespace

void lock_down_settings(WebKitSettings* settings) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    for (const char* off : kNetworkFeaturesOff) {
      // Features are matched by identifier at run time, so a name this WebKit does not list is
      // passed over without an error.
      if (g_str_equal(webkit_feature_get_identifier(feature), off)) {
        webkit_settings_set_feature_enabled(settings, feature, FALSE);
      }
    }
  }
  // The features are borrowed from the list, so it is released only after the last one was used.
  webkit_feature_list_unref(features);
  webkit_settings_set_enable_fullscreen(settings, FALSE);
}

void lock_down_network(WebKitWebContext* context) {
  // The null is the list of hosts exempt from the proxy: there are none.
  WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(kUnreachableProxy, nullptr);
  webkit_website_data_manager_set_network_proxy_settings(
      webkit_web_context_get_website_data_manager(context), WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
      proxy);
  webkit_network_proxy_settings_free(proxy);
}

void lock_down_view(WebKitWebView* view) {
  // TRUE stops the signal before WebKit's own handler can enter full screen.
  g_signal_connect(view, "enter-fullscreen",
                   G_CALLBACK(+[](WebKitWebView*, gpointer) -> gboolean { return TRUE; }), nullptr);
}

}  // namespace shell::webview
