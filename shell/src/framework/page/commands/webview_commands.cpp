// Commands of the web-views module that read where web views are, and the internal toggle of
// the developer tools (which are off otherwise: the toggle turns them on, and off again when it
// closes them). Commands act on the web view named by "label", or on the calling page's.
#include "framework/page/channel_hub.h"
#include "framework/page/commands/command_table.h"
#include "framework/page/commands/window_geometry.h"

namespace orvane::framework {
namespace {

Result<WebKitWebView*> target(PageCall& call, const Json& args) {
  auto page = target_page(call, args);
  if (!page) return std::unexpected(page.error());
  return (*page)->view();
}

Result<Json> get_all(PageCall& call, const Json&) {
  Json views = Json::array();
  for (const auto& page : call.hub.pages()) {
    views.push_back({{"label", page->webview_label()}, {"window_label", page->window_label()}});
  }
  return views;
}

// The allocation within the window.
Result<GtkAllocation> allocation(PageCall& call, const Json& args) {
  auto view = target(call, args);
  if (!view) return std::unexpected(view.error());
  GtkAllocation area;
  gtk_widget_get_allocation(GTK_WIDGET(*view), &area);
  return area;
}

int scale(PageCall& call) { return gtk_widget_get_scale_factor(GTK_WIDGET(call.page.view())); }

Result<Json> position(PageCall& call, const Json& args) {
  auto area = allocation(call, args);
  if (!area) return std::unexpected(area.error());
  return position_json(area->x, area->y, scale(call));
}

Result<Json> size(PageCall& call, const Json& args) {
  auto area = allocation(call, args);
  if (!area) return std::unexpected(area.error());
  return size_json(area->width, area->height, scale(call));
}

Result<Json> internal_toggle_devtools(PageCall& call, const Json& args) {
  auto view = target(call, args);
  if (!view) return std::unexpected(view.error());
  WebKitSettings* settings = webkit_web_view_get_settings(*view);
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(*view);
  if (webkit_settings_get_enable_developer_extras(settings)) {
    webkit_web_inspector_close(inspector);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
  } else {
    webkit_settings_set_enable_developer_extras(settings, TRUE);
    webkit_web_inspector_show(inspector);
  }
  return nullptr;
}

constexpr CommandEntry COMMANDS[] = {
    {"get_all", GRANTED, get_all},
    {"position", GRANTED, position},
    {"size", GRANTED, size},
    {"internal_toggle_devtools", GRANTED, internal_toggle_devtools},
    {"create", REFUSED},
    {"create_window", REFUSED},
    {"close", REFUSED},
    {"show", REFUSED},
    {"hide", REFUSED},
    {"print", REFUSED},
    {"reparent", REFUSED},
    {"set_zoom", REFUSED},
    {"set_focus", REFUSED},
    {"set_position", REFUSED},
    {"set_size", REFUSED},
    {"set_background_color", REFUSED},
    {"set_auto_resize", REFUSED},
    {"clear_all_browsing_data", REFUSED},
};

}  // namespace

std::span<const CommandEntry> webview_commands() { return COMMANDS; }

}  // namespace orvane::framework
