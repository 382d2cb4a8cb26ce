// A notification-area icon a page created: its own item on the session bus, known to the page
// by its resource id and by the id the page gave it. Its menu is drawn from a page menu, again
// after each change of that menu; clicks reach the page as the event "menu-event".
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "framework/page/commands/page_menu.h"
#include "framework/page/page_channel.h"
#include "framework/tray_icon.h"

namespace orvane::framework {

struct PageTray : Resource {
  PageTray(std::string id, TrayIcon icon) : id(std::move(id)), icon(std::move(icon)) {}
  std::string id;
  TrayIcon icon;
  std::shared_ptr<MenuNode> menu;
  std::optional<std::string> temp_dir;  // kept for the page; the icon's pixels travel over the bus
};

// Draws every tray menu of `page` again from its page menu.
void refresh_tray_menus(PageChannel& page);

}  // namespace orvane::framework
