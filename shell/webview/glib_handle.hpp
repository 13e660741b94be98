// Ownership of GLib and GObject handles: one reference or allocation per wrapper, released
// when it goes out of scope.
#pragma once

#include <glib-object.h>

#include <memory>

namespace shell::webview {

template <auto Release>
struct Releaser {
  template <class T>
  void operator()(T* handle) const {
    Release(handle);
  }
};

// An owned GObject reference (g_object_unref on release).
template <class T>
using GObjectRef = std::unique_ptr<T, Releaser<g_object_unref>>;

// Takes over a reference the caller owns (a "transfer full" return value).
template <class T>
GObjectRef<T> adopt(T* handle) {
  return GObjectRef<T>(handle);
}

// Adds a reference of our own to a borrowed handle.
template <class T>
GObjectRef<T> retain(T* handle) {
  return GObjectRef<T>(handle ? static_cast<T*>(g_object_ref(handle)) : nullptr);
}

using GErrorPtr = std::unique_ptr<GError, Releaser<g_error_free>>;
using GCharPtr = std::unique_ptr<gchar, Releaser<g_free>>;
using GBytesPtr = std::unique_ptr<GBytes, Releaser<g_bytes_unref>>;

}  // namespace shell::webview
