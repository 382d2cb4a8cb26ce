/*
 * Wraps one GTK toplevel window that holds a WebKit web view built from a WindowConfig. The
 * constructor applies the window options and adds a web view whose navigations are gated. It then
 * connects the delete and destroy signals and realizes the window before setting its
 * window-manager functions. Once GTK destroys the window, window_ and view_ are cleared, and
 * alive() makes show, set_focus and navigate return an error instead of touching the widgets.
 */
#include "framework/toolkit/native_window.h"

#include "framework/toolkit/navigation_gate.h"
#include "framework/toolkit/web_view.h"

namespace orvane::framework {

NativeWindow::NativeWindow(const WindowConfig& config, WebKitWebContext* context, GdkPixbuf* icon,
                           const WebViewHook& web_view_hook, const NavigationGuard& navigation_guard,
                           std::function<void()> on_destroyed)
    : closable_(config.closable), on_destroyed_(std::move(on_destroyed)) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  apply_window_options(config, icon);
  view_ = make_web_view(config, context, web_view_hook);
  gate_navigations(view_, navigation_guard);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  g_signal_connect(window_, "delete-event", G_CALLBACK(delete_requested), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(destroyed), this);
  // Comes before apply_wm_functions and before the window is shown, so a window created hidden
  // also gets its title-bar actions.
  gtk_widget_realize(window_);
  apply_wm_functions(config);
  if (config.visible) gtk_widget_show(window_);
}

NativeWindow::~NativeWindow() {
  if (window_) {
    // Handlers are disconnected first, so destroying the widget here does not run destroyed and
    // on_destroyed_ from inside the destructor.
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
}

void NativeWindow::apply_window_options(const WindowConfig& config, GdkPixbuf* icon) {
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(config.width), static_cast<int>(config.height));
  GdkGeometry hints{};
  int mask = 0;
  // A hint is set when either dimension is given; the missing one defaults to 0 for min and
  // G_MAXSHORT for max. For example, max_width 800 alone gives a maximum of 800 by G_MAXSHORT.
  if (config.min_width || config.min_height) {
    hints.min_width = static_cast<int>(config.min_width.value_or(0));
    hints.min_height = static_cast<int>(config.min_height.value_or(0));
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (config.max_width || config.max_height) {
    hints.max_width = static_cast<int>(config.max_width.value_or(G_MAXSHORT));
    hints.max_height = static_cast<int>(config.max_height.value_or(G_MAXSHORT));
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask) gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_deletable(window, config.closable);
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_keep_above(window, config.always_on_top);
  gtk_window_set_keep_below(window, config.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
  gtk_window_set_accept_focus(window, config.focusable);
  // A window that refuses focus is not focused on map, whatever config.focus says.
  gtk_window_set_focus_on_map(window, config.focus && config.focusable);
  if (config.visible_on_all_workspaces) gtk_window_stick(window);
  if (config.center) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  } else if (config.x && config.y) {
    gtk_window_move(window, static_cast<int>(*config.x), static_cast<int>(*config.y));
  }
  if (icon) gtk_window_set_icon(window, icon);
  if (config.maximized) gtk_window_maximize(window);
  if (config.fullscreen) gtk_window_fullscreen(window);
}

// Which title-bar actions the window manager offers; needs the realized GDK window.
void NativeWindow::apply_wm_functions(const WindowConfig& config) {
  // When all three actions are allowed, the window manager's defaults stay. Otherwise moving is
  // always kept, and resizing follows config.resizable.
  if (config.maximizable && config.minimizable && config.closable) return;
  int functions = GDK_FUNC_MOVE | (config.resizable ? GDK_FUNC_RESIZE : 0);
  if (config.maximizable) functions |= GDK_FUNC_MAXIMIZE;
  if (config.minimizable) functions |= GDK_FUNC_MINIMIZE;
  if (config.closable) functions |= GDK_FUNC_CLOSE;
  gdk_window_set_functions(gtk_widget_get_window(window_), static_cast<GdkWMFunction>(functions));
}

Result<void> NativeWindow::alive() const {
  if (!window_) return fail("the window has been destroyed");
  return {};
}

Result<void> NativeWindow::show() {
  if (auto ok = alive(); !ok) return ok;
  gtk_widget_show(window_);
  return {};
}

Result<void> NativeWindow::set_focus() {
  if (auto ok = alive(); !ok) return ok;
  gtk_window_present(GTK_WINDOW(window_));
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  return {};
}

Result<void> NativeWindow::navigate(const Url& url) {
  if (auto ok = alive(); !ok) return ok;
  webkit_web_view_load_uri(view_, to_string(url).c_str());
  return {};
}

gboolean NativeWindow::delete_requested(GtkWidget*, GdkEvent*, gpointer self) {
  // Returning TRUE stops the delete event, so a window that is not closable ignores close
  // requests.
  return static_cast<NativeWindow*>(self)->closable_ ? FALSE : TRUE;
}

void NativeWindow::destroyed(GtkWidget*, gpointer self) {
  auto* window = static_cast<NativeWindow*>(self);
  // GTK has already destroyed the widgets, so the pointers are cleared before the callback runs;
  // alive() then fails, and the destructor does not destroy the window again.
  window->window_ = nullptr;
  window->view_ = nullptr;
  if (window->on_destroyed_) window->on_destroyed_();
}

}  // namespace orvane::framework
