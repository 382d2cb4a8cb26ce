#include "framework/tray_icon.h"

#include <gio/gio.h>

#include <utility>

#include "framework/toolkit/dbusmenu_export.h"
#include "framework/toolkit/icon_pixmap.h"
#include "framework/toolkit/status_notifier_item.h"

namespace orvane::framework {

struct TrayIconState {
  std::shared_ptr<DbusmenuExport> menu;
  std::unique_ptr<StatusNotifierItem> item;
};

namespace {

// Object paths are per connection, so each icon of the process takes a number of its own.
unsigned next_icon_number() {
  static unsigned last = 0;
  return ++last;
}

Result<GDBusConnection*> session_bus() {
  GError* error = nullptr;
  GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!connection) {
    std::string text = "no session bus for the notification-area icon: ";
    text += error ? error->message : "unknown error";
    g_clear_error(&error);
    return fail(std::move(text));
  }
  return connection;
}

}  // namespace

TrayIcon::TrayIcon(std::shared_ptr<TrayIconState> state) : state_(std::move(state)) {}

Result<TrayIcon> build_tray_icon(TrayIconOptions options) {
  if (Result<void> checked = check_image(options.icon); !checked) return std::unexpected(checked.error());
  Result<GDBusConnection*> connection = session_bus();
  if (!connection) return std::unexpected(connection.error());

  const std::string number = std::to_string(next_icon_number());
  ItemLook look;
  // Stable from run to run: hosts remember what the user chose for an item by its id.
  look.id = std::string(g_get_prgname() ? g_get_prgname() : "app") + "-tray-" + number;
  look.icon_width = options.icon.width;
  look.icon_height = options.icon.height;
  look.icon_argb = argb32_network_order(options.icon);
  look.item_is_menu = options.menu_on_left_click;
  look.menu_path = "/MenuBar/icon" + number;

  auto state = std::make_shared<TrayIconState>();
  // The menu goes on the bus first, so the item never names a menu that is not there.
  state->menu = DbusmenuExport::create(*connection, look.menu_path, std::move(options.menu), std::move(options.on_menu_event));
  auto item = StatusNotifierItem::create(*connection, "/StatusNotifierItem/icon" + number, std::move(look));
  g_object_unref(*connection);
  if (!item) return std::unexpected(item.error());
  state->item = std::move(*item);
  return TrayIcon(std::move(state));
}

Result<void> TrayIcon::set_icon(Image icon) {
  if (Result<void> checked = check_image(icon); !checked) return checked;
  state_->item->set_icon(icon.width, icon.height, argb32_network_order(icon));
  return {};
}

void TrayIcon::set_menu(Menu menu) { state_->menu->set_menu(std::move(menu)); }

void TrayIcon::set_tooltip(std::optional<std::string> tooltip) { state_->item->set_tooltip(tooltip.value_or("")); }

void TrayIcon::set_title(std::optional<std::string> title) { state_->item->set_title(title.value_or("")); }

void TrayIcon::set_visible(bool visible) { state_->item->set_visible(visible); }

void TrayIcon::set_menu_on_left_click(bool menu_on_left_click) { state_->item->set_item_is_menu(menu_on_left_click); }

}  // namespace orvane::framework
