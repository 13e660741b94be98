// What the page may not do, whoever wrote it: a host can push any page as a UI release, so
// nothing in the web view may reach the network or take over the screen. Besides the content
// security policy (which WebKit does not apply to link preconnect or DNS prefetch) and the
// navigation policy, the web view's settings and its network session are locked down here.
#pragma once

#include <webkit2/webkit2.h>

namespace shell::webview {

// Link preconnect (also through HTTP early hints), DNS prefetch, link prefetch and the full
// screen API off.
void lock_down_settings(WebKitSettings* settings);

// Everything WebKit would fetch over the network goes to a proxy that cannot be reached, as a
// catch-all for any route the settings and the policy miss. The page scheme is served in the
// process itself and never meets the proxy.
void lock_down_network(WebKitWebContext* context);

// Refuses full screen, should a page reach it in any other way.
void lock_down_view(WebKitWebView* view);

}  // namespace shell::webview
