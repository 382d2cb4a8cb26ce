/*
 * Builds the notification-area menu and icon during setup, and routes each menu choice back to the
 * application. The icon's handler reaches on_tray_menu_event only while the application's core
 * still exists. After that, clicks are dropped.
 */
#include "tray_menu.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "config.h"
#include "framework/log.h"
#include "framework/menu.h"
#include "framework/tray_icon.h"
#include "main_window.h"

namespace orvane {

framework::Result<void> build_tray(framework::App& app) {
  auto open = framework::make_menu_item(MENU_ID_OPEN, "Abrir interface", true, std::nullopt);
  // Each item, and then the menu, returns its error before anything is handed to the application,
  // so a failed build leaves nothing half-registered.
  if (!open) return std::unexpected(open.error());
  auto quit = framework::make_menu_item(MENU_ID_QUIT, "Sair", true, std::nullopt);
  if (!quit) return std::unexpected(quit.error());
  auto menu = framework::make_menu(std::vector<framework::MenuItem>{std::move(*open), std::move(*quit)});
  if (!menu) return std::unexpected(menu.error());

  const framework::Image* icon = app.default_window_icon();
  // A missing default icon is fatal here rather than an error result, so setup never continues
  // without an icon.
  if (!icon) framework::fatal("the application has no default window icon for the notification area");

  framework::TrayIconOptions options;
  options.icon = *icon;
  options.menu = std::move(*menu);
  options.menu_on_left_click = false;
  // The application keeps the icon, so the handler holds the application weakly.
  options.on_menu_event = [core = std::weak_ptr(app.core())](std::string_view item_id) {
    // A failed lock means the application is gone, and the choice is ignored.
    if (auto alive = core.lock()) on_tray_menu_event(framework::App(std::move(alive)), item_id);
  };
  auto tray = framework::build_tray_icon(std::move(options));
  if (!tray) return std::unexpected(tray.error());
  // Handing the icon to the application keeps it alive after this function returns.
  app.keep_until_exit(std::make_shared<framework::TrayIcon>(std::move(*tray)));
  return {};
}

void on_tray_menu_event(const framework::App& app, std::string_view item_id) {
  if (item_id == MENU_ID_OPEN) {
    // When no window has the label "main", the choice does nothing.
    if (std::optional<framework::WindowHandle> window = app.get_window(MAIN_WINDOW_LABEL)) show_main_window(*window);
  } else if (item_id == MENU_ID_QUIT) {
    // The menu's quit is an ordinary exit with code 0.
    app.exit(0);
  }
}

}  // namespace orvane
