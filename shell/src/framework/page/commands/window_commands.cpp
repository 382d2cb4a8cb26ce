// Commands of the windows module that read a window's state, the monitors and the cursor, and
// the internal toggle between maximized and restored. Every command acts on the window named
// by the argument "label", or on the calling page's window when there is none.
#include "framework/page/channel_hub.h"
#include "framework/page/commands/command_table.h"
#include "framework/page/commands/window_geometry.h"

namespace orvane::framework {
namespace {

// A web view not yet in a toplevel window gives an error instead of a null window, so every reader
// below gets a real GtkWindow.
Result<GtkWindow*> target(PageCall& call, const Json& args) {
  auto page = target_page(call, args);
  if (!page) return std::unexpected(page.error());
  GtkWindow* window = (*page)->window();
  if (!window) return std::unexpected(Error{"the web view is in no window"});
  return window;
}

// Runs `read` on the target window.
template <class Read>
Result<Json> on_window(PageCall& call, const Json& args, Read read) {
  // A failure from target is passed on unchanged; on success the reader's plain bool, string or
  // Json is wrapped as Json.
  auto window = target(call, args);
  if (!window) return std::unexpected(window.error());
  return Json(read(*window));
}

// A window that is not yet realized has no GdkWindow and reports no state flags, so for example
// is_fullscreen on it is false rather than an error.
bool has_state(GtkWindow* window, GdkWindowState state) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk && (gdk_window_get_state(gdk) & state) != 0;
}

// This integer factor turns logical pixels into physical ones: a logical width of 800 at scale 2
// reads as 1600.
int scale_of(GtkWindow* window) { return gtk_widget_get_scale_factor(GTK_WIDGET(window)); }

// There is one entry per page the hub holds, in the hub's order.
Result<Json> get_all(PageCall& call, const Json&) {
  Json labels = Json::array();
  for (const auto& page : call.hub.pages()) labels.push_back(page->window_label());
  return labels;
}

Result<Json> scale_factor(PageCall& call, const Json& args) { return on_window(call, args, scale_of); }

// A realized window gives its content origin in root coordinates; before realization, the position
// GTK holds for the window is used instead.
Result<Json> inner_position(PageCall& call, const Json& args) {
  return on_window(call, args, [](GtkWindow* window) {
    int x = 0, y = 0;
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window))) {
      gdk_window_get_origin(gdk, &x, &y);
    } else {
      gtk_window_get_position(window, &x, &y);
    }
    return position_json(x, y, scale_of(window));
  });
}

// Frame extents include the window manager's decorations; without a GdkWindow no frame is known,
// so this gives the same point as inner_position's fallback.
Result<Json> outer_position(PageCall& call, const Json& args) {
  return on_window(call, args, [](GtkWindow* window) {
    GdkRectangle frame{0, 0, 0, 0};
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window))) {
      gdk_window_get_frame_extents(gdk, &frame);
    } else {
      gtk_window_get_position(window, &frame.x, &frame.y);
    }
    return position_json(frame.x, frame.y, scale_of(window));
  });
}

// gtk_window_get_size works whether or not the window is realized, so this reader needs no
// fallback.
Result<Json> inner_size(PageCall& call, const Json& args) {
  return on_window(call, args, [](GtkWindow* window) {
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    return size_json(width, height, scale_of(window));
  });
}

// An unrealized window has no frame extents, so the fallback reports the content size, the same
// value inner_size gives.
Result<Json> outer_size(PageCall& call, const Json& args) {
  return on_window(call, args, [](GtkWindow* window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    GdkRectangle frame{0, 0, 0, 0};
    if (gdk) {
      gdk_window_get_frame_extents(gdk, &frame);
    } else {
      gtk_window_get_size(window, &frame.width, &frame.height);
    }
    return size_json(frame.width, frame.height, scale_of(window));
  });
}

// Because the state flag is a template argument, one function serves is_fullscreen, is_minimized
// and is_always_on_top in the table.
template <GdkWindowState State>
Result<Json> window_state(PageCall& call, const Json& args) {
  return on_window(call, args, [](GtkWindow* window) { return has_state(window, State); });
}

// Comparing with FALSE turns the getter's gboolean into a JSON true or false rather than a number.
template <gboolean (*Read)(GtkWindow*)>
Result<Json> window_flag(PageCall& call, const Json& args) {
  return on_window(call, args, [](GtkWindow* window) { return Read(window) != FALSE; });
}

// This does the same as window_flag for getters declared on GtkWidget, which need the window cast
// to a widget.
template <gboolean (*Read)(GtkWidget*)>
Result<Json> widget_flag(PageCall& call, const Json& args) {
  return on_window(call, args, [](GtkWindow* window) { return Read(GTK_WIDGET(window)) != FALSE; });
}

// GTK offers minimizing every normal window, and maximizing every one that can be resized.
Result<Json> is_minimizable(PageCall& call, const Json& args) {
  // Dialogs, utility windows and every other type hint count as not minimizable.
  return on_window(call, args, [](GtkWindow* window) {
    return gtk_window_get_type_hint(window) == GDK_WINDOW_TYPE_HINT_NORMAL;
  });
}

Result<Json> title(PageCall& call, const Json& args) {
  return on_window(call, args, [](GtkWindow* window) {
    // A window with no title set yields null here, and that is sent as an empty string, so the
    // result is always a string.
    const char* text = gtk_window_get_title(window);
    return std::string(text ? text : "");
  });
}

Result<Json> theme(PageCall& call, const Json& args) {
  return on_window(call, args, [](GtkWindow* window) {
    gboolean dark = FALSE;
    // Only the preference for the dark variant is read; "light" covers both a false value and a
    // setting that was never changed.
    g_object_get(gtk_widget_get_settings(GTK_WIDGET(window)), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return std::string(dark ? "dark" : "light");
  });
}

Result<Json> current_monitor(PageCall& call, const Json& args) {
  return on_window(call, args, [](GtkWindow* window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    // An unrealized window has no monitor, and monitor_json turns that null into JSON null.
    return monitor_json(gdk ? gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk) : nullptr);
  });
}

Result<Json> primary_monitor(PageCall&, const Json&) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // When the display names no primary monitor, the first one by index is used; with no monitors at
  // all, the result is null.
  return monitor_json(monitor ? monitor : gdk_display_get_monitor(display, 0));
}

Result<Json> monitor_from_point(PageCall&, const Json& args) {
  // Both coordinates are range-checked before the casts to int, and a bad x is reported before y
  // is read.
  auto x = integer_argument(args, "x", INT32_MIN, INT32_MAX);
  if (!x) return std::unexpected(x.error());
  auto y = integer_argument(args, "y", INT32_MIN, INT32_MAX);
  if (!y) return std::unexpected(y.error());
  return monitor_json(gdk_display_get_monitor_at_point(gdk_display_get_default(), static_cast<int>(*x),
                                                       static_cast<int>(*y)));
}

Result<Json> available_monitors(PageCall&, const Json&) {
  GdkDisplay* display = gdk_display_get_default();
  Json monitors = Json::array();
  // Monitors come in GDK's index order, the same order in which primary_monitor's fallback takes
  // index 0.
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    monitors.push_back(monitor_json(gdk_display_get_monitor(display, i)));
  }
  return monitors;
}

Result<Json> cursor_position(PageCall&, const Json&) {
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  // A display without a default seat or pointer gives an error rather than a zero position.
  if (!pointer) return std::unexpected(Error{"no pointer device"});
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // A scale of 1 reports the device position exactly as GDK gives it, without the scaling applied
  // to the other positions.
  return position_json(x, y, 1);
}

Result<Json> internal_toggle_maximize(PageCall& call, const Json& args) {
  auto window = target(call, args);
  if (!window) return std::unexpected(window.error());
  // A window that cannot be resized is left as it is and the call still succeeds, which matches
  // is_maximizable reading the same flag.
  if (!gtk_window_get_resizable(*window)) return nullptr;
  if (gtk_window_is_maximized(*window)) {
    gtk_window_unmaximize(*window);
  } else {
    gtk_window_maximize(*window);
  }
  return nullptr;
}

// Every GRANTED entry carries a handler and every REFUSED name has none; activity_name and
// scene_identifier are granted but answered by not_supported_here.
constexpr CommandEntry COMMANDS[] = {
    // reading
    {"get_all", GRANTED, get_all},
    {"scale_factor", GRANTED, scale_factor},
    {"inner_position", GRANTED, inner_position},
    {"outer_position", GRANTED, outer_position},
    {"inner_size", GRANTED, inner_size},
    {"outer_size", GRANTED, outer_size},
    {"is_fullscreen", GRANTED, window_state<GDK_WINDOW_STATE_FULLSCREEN>},
    {"is_minimized", GRANTED, window_state<GDK_WINDOW_STATE_ICONIFIED>},
    {"is_maximized", GRANTED, window_flag<gtk_window_is_maximized>},
    {"is_focused", GRANTED, window_flag<gtk_window_is_active>},
    {"is_decorated", GRANTED, window_flag<gtk_window_get_decorated>},
    {"is_resizable", GRANTED, window_flag<gtk_window_get_resizable>},
    {"is_maximizable", GRANTED, window_flag<gtk_window_get_resizable>},
    {"is_minimizable", GRANTED, is_minimizable},
    {"is_closable", GRANTED, window_flag<gtk_window_get_deletable>},
    {"is_visible", GRANTED, widget_flag<gtk_widget_get_visible>},
    {"is_enabled", GRANTED, widget_flag<gtk_widget_get_sensitive>},
    {"is_always_on_top", GRANTED, window_state<GDK_WINDOW_STATE_ABOVE>},
    {"title", GRANTED, title},
    {"theme", GRANTED, theme},
    {"current_monitor", GRANTED, current_monitor},
    {"primary_monitor", GRANTED, primary_monitor},
    {"monitor_from_point", GRANTED, monitor_from_point},
    {"available_monitors", GRANTED, available_monitors},
    {"cursor_position", GRANTED, cursor_position},
    {"activity_name", GRANTED, not_supported_here},
    {"scene_identifier", GRANTED, not_supported_here},
    {"internal_toggle_maximize", GRANTED, internal_toggle_maximize},
    // life cycle, placement and state
    {"create", REFUSED},
    {"show", REFUSED},
    {"hide", REFUSED},
    {"close", REFUSED},
    {"destroy", REFUSED},
    {"minimize", REFUSED},
    {"maximize", REFUSED},
    {"unmaximize", REFUSED},
    {"unminimize", REFUSED},
    {"center", REFUSED},
    {"set_position", REFUSED},
    {"set_size", REFUSED},
    {"toggle_maximize", REFUSED},
    // setters
    {"set_title", REFUSED},
    {"set_min_size", REFUSED},
    {"set_max_size", REFUSED},
    {"set_size_constraints", REFUSED},
    {"set_decorations", REFUSED},
    {"set_shadow", REFUSED},
    {"set_always_on_top", REFUSED},
    {"set_always_on_bottom", REFUSED},
    {"set_fullscreen", REFUSED},
    {"set_simple_fullscreen", REFUSED},
    {"set_focus", REFUSED},
    {"set_icon", REFUSED},
    {"set_theme", REFUSED},
    {"set_cursor_icon", REFUSED},
    {"set_cursor_position", REFUSED},
    {"set_cursor_visible", REFUSED},
    {"set_cursor_grab", REFUSED},
    {"set_progress_bar", REFUSED},
    {"set_badge_count", REFUSED},
    {"set_badge_label", REFUSED},
    {"set_overlay_icon", REFUSED},
    {"set_effects", REFUSED},
    {"set_background_color", REFUSED},
    {"set_content_protected", REFUSED},
    {"set_skip_taskbar", REFUSED},
    {"set_visible_on_all_workspaces", REFUSED},
    {"set_enabled", REFUSED},
    {"set_focusable", REFUSED},
    {"set_closable", REFUSED},
    {"set_maximizable", REFUSED},
    {"set_minimizable", REFUSED},
    {"set_resizable", REFUSED},
    {"set_title_bar_style", REFUSED},
    // pointer-driven
    {"start_dragging", REFUSED},
    {"start_resize_dragging", REFUSED},
    {"request_user_attention", REFUSED},
    {"set_ignore_cursor_events", REFUSED},
};

}  // namespace

// The table is a namespace-scope constexpr array, so the span stays valid for the whole run.
std::span<const CommandEntry> window_commands() { return COMMANDS; }

}  // namespace orvane::framework
