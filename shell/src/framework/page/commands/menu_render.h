// Drawing page menus with GTK: as a pop-up menu at the pointer, or as a window's menu bar above
// its web view. A click on an item reaches the page that built the menu as the event
// "menu-event" with the item's id; a predefined item edits the page instead.
#pragma once

#include <memory>
#include <vector>

#include "framework/page/commands/page_menu.h"
#include "framework/page/page_channel.h"

namespace orvane::framework {

inline constexpr std::string_view MENU_EVENT = "menu-event";

// Shows `menu` as a pop-up over `on`'s web view; clicks go to `owner`.
void popup_menu(const MenuNode& menu, PageChannel& owner, PageChannel& on);

// Makes `menu` (built by `owner`) the menu bar of `window`'s window; an error when its web view
// is in no window.
Result<void> set_menu_bar(PageChannel& window, std::shared_ptr<MenuNode> menu, PageChannel& owner);

// Draws every menu bar again from its model, after a page changed a menu.
void refresh_menu_bars(const std::vector<std::unique_ptr<PageChannel>>& pages);

}  // namespace orvane::framework
