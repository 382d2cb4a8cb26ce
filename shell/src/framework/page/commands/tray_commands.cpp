// Commands of the tray module: notification-area icons that a page creates, finds by its own
// id, changes and removes. None of them reaches the application's own icon.
#include <limits>

#include "framework/page/channel_hub.h"
#include "framework/page/commands/command_table.h"
#include "framework/page/commands/event_listeners.h"
#include "framework/page/commands/menu_render.h"
#include "framework/page/commands/page_tray.h"

namespace orvane::framework {
namespace {

// The id must lie in the uint32 range and name a tray icon in this page's own table; anything else
// is an error naming "tray icon".
Result<std::shared_ptr<PageTray>> tray_argument(PageCall& call, const Json& args) {
  auto rid = integer_argument(args, "rid", 0, std::numeric_limits<uint32_t>::max());
  if (!rid) return std::unexpected(rid.error());
  return call.page.resources().get<PageTray>(*rid, "tray icon");
}

Result<Image> icon_argument(PageCall& call, const Json& args) {
  auto rid = integer_argument(args, "icon", 0, std::numeric_limits<uint32_t>::max());
  if (!rid) return std::unexpected(rid.error());
  auto image = call.page.resources().get<PageImage>(*rid, "image");
  if (!image) return std::unexpected(image.error());
  // The pixels are copied out of the image resource, so the icon keeps them even after the page
  // closes that image.
  return (*image)->image;
}

// The page menu named by "menu" (none when the argument is null or missing).
Result<std::shared_ptr<MenuNode>> menu_argument(PageCall& call, const Json& args) {
  if (!optional_argument(args, "menu")) return nullptr;
  auto rid = integer_argument(args, "menu", 0, std::numeric_limits<uint32_t>::max());
  if (!rid) return std::unexpected(rid.error());
  auto menu = call.page.resources().get<MenuNode>(*rid, "menu");
  // Only a top-level menu is accepted, not a submenu or item; a failed look-up falls through and
  // returns its own error.
  if (menu && (*menu)->kind != MenuKind::Menu) return std::unexpected(Error{"argument menu must be a menu"});
  return menu;
}

// No menu gives an empty Menu, so setting no menu clears what the icon shows.
Result<Menu> shown_menu(const std::shared_ptr<MenuNode>& menu) { return menu ? tray_menu(*menu) : Menu(); }

// Absent gives an empty optional; present but not a string is an error.
Result<std::optional<std::string>> optional_text(const Json& args, std::string_view name) {
  const Json* value = optional_argument(args, name);
  if (!value) return std::optional<std::string>();
  if (!value->is_string()) return std::unexpected(Error{"argument " + std::string(name) + " must be a string"});
  return std::optional<std::string>(value->get<std::string>());
}

// The resource id of the page's tray icon `id`, or -1.
int64_t find_by_id(PageChannel& page, const std::string& id) {
  // Resource ids are never negative, so -1 means not found; the table runs in ascending id order,
  // so with two matches the later id wins.
  int64_t found = -1;
  page.resources().each<PageTray>([&](int64_t rid, const PageTray& tray) {
    if (tray.id == id) found = rid;
  });
  return found;
}

// Absent gives `otherwise`; present, it must be a boolean.
Result<bool> flag_argument(const Json& args, std::string_view name, bool otherwise) {
  return optional_argument(args, name) ? bool_argument(args, name) : Result<bool>(otherwise);
}

Result<Json> create(PageCall& call, const Json& args) {
  auto id = optional_text(args, "id");
  if (!id) return std::unexpected(id.error());
  // A page's own ids must be unique among its tray icons, so a taken id is refused before anything
  // is built.
  if (*id && find_by_id(call.page, **id) >= 0) return std::unexpected(Error{"a tray icon with the id " + **id + " exists"});
  auto icon = icon_argument(call, args);
  if (!icon) return std::unexpected(icon.error());
  auto menu = menu_argument(call, args);
  if (!menu) return std::unexpected(menu.error());
  // Every argument is read and the menu converted before the icon is built, so any failure leaves
  // no icon behind.
  auto shown = shown_menu(*menu);
  if (!shown) return std::unexpected(shown.error());
  auto left_click = flag_argument(args, "menu_on_left_click", false);
  if (!left_click) return std::unexpected(left_click.error());
  auto tooltip = optional_text(args, "tooltip");
  if (!tooltip) return std::unexpected(tooltip.error());
  auto title = optional_text(args, "title");
  if (!title) return std::unexpected(title.error());

  PageChannel* page = &call.page;
  // A click on an item sends "menu-event" with the item's id to the page that created the icon,
  // through the captured page pointer.
  auto built = build_tray_icon({std::move(*icon), std::move(*shown), *left_click, [page](std::string_view item) {
                                  deliver_event(*page, MENU_EVENT, {{"id", item}});
                                }});
  if (!built) return std::unexpected(built.error());
  if (*tooltip) built->set_tooltip(*tooltip);
  if (*title) built->set_title(*title);
  auto tray = std::make_shared<PageTray>(id->value_or(""), std::move(*built));
  // The model is kept so that refresh_tray_menus can redraw the icon's menu after the page edits
  // it.
  tray->menu = *menu;
  uint32_t rid = call.page.resources().add(tray);
  // Without a given id the icon is named after its resource id, for example "tray-7" for rid 7.
  if (tray->id.empty()) tray->id = "tray-" + std::to_string(rid);
  return Json{{"rid", rid}, {"id", tray->id}};
}

Result<Json> get_by_id(PageCall& call, const Json& args) {
  auto id = string_argument(args, "id");
  if (!id) return std::unexpected(id.error());
  int64_t rid = find_by_id(call.page, *id);
  // An unknown id gives null rather than an error, unlike remove_by_id.
  return rid < 0 ? Json(nullptr) : Json{{"rid", rid}, {"id", *id}};
}

Result<Json> remove_by_id(PageCall& call, const Json& args) {
  auto id = string_argument(args, "id");
  if (!id) return std::unexpected(id.error());
  int64_t rid = find_by_id(call.page, *id);
  if (rid < 0) return std::unexpected(Error{"no tray icon with the id " + *id});
  // Closing drops the table's reference to the tray icon.
  if (auto closed = call.page.resources().close(rid); !closed) return std::unexpected(closed.error());
  return nullptr;
}

// Runs `change` on the tray icon named by "rid".
template <class Change>
Result<Json> on_tray(PageCall& call, const Json& args, Change change) {
  // The icon is looked up first; an error from `change` ends the call, and success answers null.
  auto tray = tray_argument(call, args);
  if (!tray) return std::unexpected(tray.error());
  if (auto changed = change(**tray); !changed) return std::unexpected(changed.error());
  return nullptr;
}

Result<Json> set_icon(PageCall& call, const Json& args) {
  return on_tray(call, args, [&](PageTray& tray) -> Result<void> {
    auto icon = icon_argument(call, args);
    if (!icon) return std::unexpected(icon.error());
    return tray.icon.set_icon(std::move(*icon));
  });
}

Result<Json> set_menu(PageCall& call, const Json& args) {
  return on_tray(call, args, [&](PageTray& tray) -> Result<void> {
    auto menu = menu_argument(call, args);
    if (!menu) return std::unexpected(menu.error());
    auto shown = shown_menu(*menu);
    // The menu is converted before anything is stored, so a failure leaves both the model and the
    // shown menu as they were.
    if (!shown) return std::unexpected(shown.error());
    tray.menu = *menu;
    tray.icon.set_menu(std::move(*shown));
    return {};
  });
}

Result<Json> set_tooltip(PageCall& call, const Json& args) {
  return on_tray(call, args, [&](PageTray& tray) -> Result<void> {
    auto text = optional_text(args, "tooltip");
    if (!text) return std::unexpected(text.error());
    // A missing tooltip passes an empty optional on to the icon.
    tray.icon.set_tooltip(*text);
    return {};
  });
}

Result<Json> set_title(PageCall& call, const Json& args) {
  return on_tray(call, args, [&](PageTray& tray) -> Result<void> {
    auto text = optional_text(args, "title");
    if (!text) return std::unexpected(text.error());
    tray.icon.set_title(*text);
    return {};
  });
}

Result<Json> set_visible(PageCall& call, const Json& args) {
  return on_tray(call, args, [&](PageTray& tray) -> Result<void> {
    auto visible = bool_argument(args, "visible");
    if (!visible) return std::unexpected(visible.error());
    tray.icon.set_visible(*visible);
    return {};
  });
}

Result<Json> set_temp_dir_path(PageCall& call, const Json& args) {
  return on_tray(call, args, [&](PageTray& tray) -> Result<void> {
    auto path = optional_text(args, "path");
    if (!path) return std::unexpected(path.error());
    // Only stored for the page; a missing path clears it.
    tray.temp_dir = *path;
    return {};
  });
}

Result<Json> set_show_menu_on_left_click(PageCall& call, const Json& args) {
  return on_tray(call, args, [&](PageTray& tray) -> Result<void> {
    auto enabled = bool_argument(args, "enabled");
    if (!enabled) return std::unexpected(enabled.error());
    tray.icon.set_menu_on_left_click(*enabled);
    return {};
  });
}

// "new" maps to create, and both template-icon commands answer through not_supported_here.
constexpr CommandEntry COMMANDS[] = {
    {"new", GRANTED, create},
    {"get_by_id", GRANTED, get_by_id},
    {"remove_by_id", GRANTED, remove_by_id},
    {"set_icon", GRANTED, set_icon},
    {"set_menu", GRANTED, set_menu},
    {"set_tooltip", GRANTED, set_tooltip},
    {"set_title", GRANTED, set_title},
    {"set_visible", GRANTED, set_visible},
    {"set_temp_dir_path", GRANTED, set_temp_dir_path},
    {"set_icon_as_template", GRANTED, not_supported_here},
    {"set_icon_with_as_template", GRANTED, not_supported_here},
    {"set_show_menu_on_left_click", GRANTED, set_show_menu_on_left_click},
};

}  // namespace

// The span views the static table, so it stays valid for the whole run.
std::span<const CommandEntry> tray_commands() { return COMMANDS; }

}  // namespace orvane::framework
