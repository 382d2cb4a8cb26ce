// One GTK window holding its web view, created from a window record, on the main thread only.
// The X window exists (realized, unmapped unless the record asks for a visible window) as soon
// as the window is created, with its size hints and title already set.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>

#include "framework/error.h"
#include "framework/navigation_guard.h"
#include "framework/url.h"
#include "framework/web_view_hook.h"
#include "framework/window_config.h"

namespace orvane::framework {

class NativeWindow {
 public:
  // `icon` may be null; every navigation of the view passes `navigation_guard` (may be empty);
  // `on_destroyed` runs once when GTK destroys the window.
  NativeWindow(const WindowConfig& config, WebKitWebContext* context, GdkPixbuf* icon,
               const WebViewHook& web_view_hook, const NavigationGuard& navigation_guard,
               std::function<void()> on_destroyed);
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;
  ~NativeWindow();

  // Each an error once the window has been destroyed.
  Result<void> show();
  Result<void> set_focus();
  Result<void> navigate(const Url& url);

 private:
  static void destroyed(GtkWidget* widget, gpointer self);
  static gboolean delete_requested(GtkWidget* widget, GdkEvent* event, gpointer self);
  void apply_window_options(const WindowConfig& config, GdkPixbuf* icon);
  void apply_wm_functions(const WindowConfig& config);
  Result<void> alive() const;

  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool closable_ = true;
  std::function<void()> on_destroyed_;
};

}  // namespace orvane::framework
