#include "framework/page/acl/catalogue.h"

#include <algorithm>

namespace orvane::framework {
namespace {

constexpr bool GRANTED = true;
constexpr bool REFUSED = false;

// The one list of built-in commands. `GRANTED` marks a member of the module's default set.
constexpr CatalogueCommand COMMANDS[] = {
    // paths
    {"paths", "resolve_directory", GRANTED},
    {"paths", "resolve", GRANTED},
    {"paths", "normalize", GRANTED},
    {"paths", "join", GRANTED},
    {"paths", "dirname", GRANTED},
    {"paths", "extname", GRANTED},
    {"paths", "basename", GRANTED},
    {"paths", "is_absolute", GRANTED},
    // events
    {"events", "listen", GRANTED},
    {"events", "unlisten", GRANTED},
    {"events", "emit", GRANTED},
    {"events", "emit_to", GRANTED},
    // windows: reading
    {"windows", "get_all", GRANTED},
    {"windows", "scale_factor", GRANTED},
    {"windows", "inner_position", GRANTED},
    {"windows", "outer_position", GRANTED},
    {"windows", "inner_size", GRANTED},
    {"windows", "outer_size", GRANTED},
    {"windows", "is_fullscreen", GRANTED},
    {"windows", "is_minimized", GRANTED},
    {"windows", "is_maximized", GRANTED},
    {"windows", "is_focused", GRANTED},
    {"windows", "is_decorated", GRANTED},
    {"windows", "is_resizable", GRANTED},
    {"windows", "is_maximizable", GRANTED},
    {"windows", "is_minimizable", GRANTED},
    {"windows", "is_closable", GRANTED},
    {"windows", "is_visible", GRANTED},
    {"windows", "is_enabled", GRANTED},
    {"windows", "is_always_on_top", GRANTED},
    {"windows", "title", GRANTED},
    {"windows", "theme", GRANTED},
    {"windows", "current_monitor", GRANTED},
    {"windows", "primary_monitor", GRANTED},
    {"windows", "monitor_from_point", GRANTED},
    {"windows", "available_monitors", GRANTED},
    {"windows", "cursor_position", GRANTED},
    {"windows", "activity_name", GRANTED},
    {"windows", "scene_identifier", GRANTED},
    {"windows", "internal_toggle_maximize", GRANTED},
    // windows: life cycle, placement and state
    {"windows", "create", REFUSED},
    {"windows", "show", REFUSED},
    {"windows", "hide", REFUSED},
    {"windows", "close", REFUSED},
    {"windows", "destroy", REFUSED},
    {"windows", "minimize", REFUSED},
    {"windows", "maximize", REFUSED},
    {"windows", "unmaximize", REFUSED},
    {"windows", "unminimize", REFUSED},
    {"windows", "center", REFUSED},
    {"windows", "set_position", REFUSED},
    {"windows", "set_size", REFUSED},
    {"windows", "toggle_maximize", REFUSED},
    // windows: setters
    {"windows", "set_title", REFUSED},
    {"windows", "set_min_size", REFUSED},
    {"windows", "set_max_size", REFUSED},
    {"windows", "set_size_constraints", REFUSED},
    {"windows", "set_decorations", REFUSED},
    {"windows", "set_shadow", REFUSED},
    {"windows", "set_always_on_top", REFUSED},
    {"windows", "set_always_on_bottom", REFUSED},
    {"windows", "set_fullscreen", REFUSED},
    {"windows", "set_simple_fullscreen", REFUSED},
    {"windows", "set_focus", REFUSED},
    {"windows", "set_icon", REFUSED},
    {"windows", "set_theme", REFUSED},
    {"windows", "set_cursor_icon", REFUSED},
    {"windows", "set_cursor_position", REFUSED},
    {"windows", "set_cursor_visible", REFUSED},
    {"windows", "set_cursor_grab", REFUSED},
    {"windows", "set_progress_bar", REFUSED},
    {"windows", "set_badge_count", REFUSED},
    {"windows", "set_badge_label", REFUSED},
    {"windows", "set_overlay_icon", REFUSED},
    {"windows", "set_effects", REFUSED},
    {"windows", "set_background_color", REFUSED},
    {"windows", "set_content_protected", REFUSED},
    {"windows", "set_skip_taskbar", REFUSED},
    {"windows", "set_visible_on_all_workspaces", REFUSED},
    {"windows", "set_enabled", REFUSED},
    {"windows", "set_focusable", REFUSED},
    {"windows", "set_closable", REFUSED},
    {"windows", "set_maximizable", REFUSED},
    {"windows", "set_minimizable", REFUSED},
    {"windows", "set_resizable", REFUSED},
    {"windows", "set_title_bar_style", REFUSED},
    // windows: pointer-driven
    {"windows", "start_dragging", REFUSED},
    {"windows", "start_resize_dragging", REFUSED},
    {"windows", "request_user_attention", REFUSED},
    {"windows", "set_ignore_cursor_events", REFUSED},
    // webviews
    {"webviews", "get_all", GRANTED},
    {"webviews", "position", GRANTED},
    {"webviews", "size", GRANTED},
    {"webviews", "internal_toggle_devtools", GRANTED},
    {"webviews", "create", REFUSED},
    {"webviews", "create_window", REFUSED},
    {"webviews", "close", REFUSED},
    {"webviews", "show", REFUSED},
    {"webviews", "hide", REFUSED},
    {"webviews", "print", REFUSED},
    {"webviews", "reparent", REFUSED},
    {"webviews", "set_zoom", REFUSED},
    {"webviews", "set_focus", REFUSED},
    {"webviews", "set_position", REFUSED},
    {"webviews", "set_size", REFUSED},
    {"webviews", "set_background_color", REFUSED},
    {"webviews", "set_auto_resize", REFUSED},
    {"webviews", "clear_all_browsing_data", REFUSED},
    // application
    {"application", "version", GRANTED},
    {"application", "name", GRANTED},
    {"application", "identifier", GRANTED},
    {"application", "framework_version", GRANTED},
    {"application", "installer_kind", GRANTED},
    {"application", "register_listener", GRANTED},
    {"application", "remove_listener", GRANTED},
    {"application", "supports_multiple_windows", GRANTED},
    {"application", "show", REFUSED},
    {"application", "hide", REFUSED},
    {"application", "default_window_icon", REFUSED},
    {"application", "data_store_identifiers", REFUSED},
    {"application", "remove_data_store", REFUSED},
    {"application", "set_theme", REFUSED},
    {"application", "set_dock_visibility", REFUSED},
    // images
    {"images", "new", GRANTED},
    {"images", "from_bytes", GRANTED},
    {"images", "from_path", GRANTED},
    {"images", "rgba", GRANTED},
    {"images", "size", GRANTED},
    // resources
    {"resources", "close", GRANTED},
    // menus
    {"menus", "new", GRANTED},
    {"menus", "append", GRANTED},
    {"menus", "prepend", GRANTED},
    {"menus", "insert", GRANTED},
    {"menus", "remove", GRANTED},
    {"menus", "remove_at", GRANTED},
    {"menus", "items", GRANTED},
    {"menus", "get", GRANTED},
    {"menus", "popup", GRANTED},
    {"menus", "create_default", GRANTED},
    {"menus", "set_as_app_menu", GRANTED},
    {"menus", "set_as_window_menu", GRANTED},
    {"menus", "set_as_app_window_menu", GRANTED},
    {"menus", "set_as_app_help_menu", GRANTED},
    {"menus", "text", GRANTED},
    {"menus", "set_text", GRANTED},
    {"menus", "is_enabled", GRANTED},
    {"menus", "set_enabled", GRANTED},
    {"menus", "set_accelerator", GRANTED},
    {"menus", "is_checked", GRANTED},
    {"menus", "set_checked", GRANTED},
    {"menus", "set_icon", GRANTED},
    // tray
    {"tray", "new", GRANTED},
    {"tray", "get_by_id", GRANTED},
    {"tray", "remove_by_id", GRANTED},
    {"tray", "set_icon", GRANTED},
    {"tray", "set_menu", GRANTED},
    {"tray", "set_tooltip", GRANTED},
    {"tray", "set_title", GRANTED},
    {"tray", "set_visible", GRANTED},
    {"tray", "set_temp_dir_path", GRANTED},
    {"tray", "set_icon_as_template", GRANTED},
    {"tray", "set_icon_with_as_template", GRANTED},
    {"tray", "set_show_menu_on_left_click", GRANTED},
};

std::string permission_identifier(std::string_view prefix, std::string_view command) {
  std::string identifier(prefix);
  identifier += command;
  std::replace(identifier.begin() + static_cast<std::ptrdiff_t>(prefix.size()), identifier.end(), '_', '-');
  return identifier;
}

constexpr std::string_view DEFAULT_SET = "default";

Catalogue build_catalogue() {
  Catalogue catalogue;
  PermissionSet core{std::string(CORE_NAMESPACE), std::string(DEFAULT_SET), "", {}};
  for (std::string_view module : CORE_MODULES) {
    PermissionSet module_default{std::string(module), std::string(DEFAULT_SET), "", {}};
    for (const CatalogueCommand& command : COMMANDS) {
      if (command.module != module) continue;
      std::string allow = permission_identifier("allow-", command.name);
      if (command.in_default) module_default.members.push_back(permission_reference(module, allow));
      catalogue.permissions.push_back({std::string(module), std::move(allow), std::string(command.name), true});
      catalogue.permissions.push_back(
          {std::string(module), permission_identifier("deny-", command.name), std::string(command.name), false});
    }
    core.members.push_back(permission_reference(module, DEFAULT_SET));
    catalogue.sets.push_back(std::move(module_default));
  }
  catalogue.sets.push_back(std::move(core));
  return catalogue;
}

}  // namespace

std::span<const CatalogueCommand> catalogue_commands() { return COMMANDS; }

const Catalogue& core_catalogue() {
  static const Catalogue catalogue = build_catalogue();
  return catalogue;
}

std::string permission_reference(std::string_view module, std::string_view identifier) {
  std::string reference(module);
  reference += ':';
  reference += identifier;
  return reference;
}

}  // namespace orvane::framework
