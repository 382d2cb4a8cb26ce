// Menus of the notification area: items that carry the id a menu event reports, a text, an
// enabled flag, an optional accelerator and, for check items, a checked state; separators; and
// submenus. A Menu is a shared model: every copy sees the same items, and a change made after
// the menu went to a tray icon shows in that icon's menu at once. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "framework/error.h"

namespace orvane::framework {

struct MenuItem {
  std::string id;
  std::string text;
  bool enabled = true;
  std::optional<std::string> accelerator;  // as "Ctrl+Shift+Q": modifiers, then one key
  std::optional<bool> checked;             // set for a check item only: its state
};

// An error when `id` is empty or `accelerator` cannot be read.
Result<MenuItem> make_menu_item(std::string id, std::string text, bool enabled,
                                std::optional<std::string> accelerator);
Result<MenuItem> make_check_menu_item(std::string id, std::string text, bool enabled, bool checked,
                                      std::optional<std::string> accelerator);

// Told of every change to an item of a menu it watches (on the thread that made it).
class MenuObserver {
 public:
  virtual ~MenuObserver() = default;
  virtual void item_changed(const MenuItem& item) = 0;
};

struct MenuModel;
struct MenuSeparator {};
struct Submenu;
using MenuEntry = std::variant<MenuItem, MenuSeparator, Submenu>;

class Menu {
 public:
  Menu();  // an empty menu

  const std::vector<MenuEntry>& entries() const;

  // The item `id`, here or in a submenu; null when there is none.
  const MenuItem* find(std::string_view id) const;

  // Change the item `id` (here or in a submenu) and tell the observers. An error when there is
  // no such item, or for set_checked when it is not a check item.
  Result<void> set_text(std::string_view id, std::string text);
  Result<void> set_enabled(std::string_view id, bool enabled);
  Result<void> set_checked(std::string_view id, bool checked);

  // Adds an observer of this menu's own items (not its submenus'); it is dropped once it has ended.
  void watch(std::weak_ptr<MenuObserver> observer) const;

 private:
  explicit Menu(std::shared_ptr<MenuModel> model);
  friend Result<Menu> make_menu(std::vector<MenuEntry> entries);

  struct Located {
    MenuModel* model = nullptr;
    MenuItem* item = nullptr;
  };
  Located locate(std::string_view id) const;
  void notify(Located located) const;

  std::shared_ptr<MenuModel> model_;
};

struct Submenu {
  std::string text;
  bool enabled = true;
  Menu menu;
};

// An error when two items of the menu (submenus included) share an id.
Result<Menu> make_menu(std::vector<MenuEntry> entries);
Result<Menu> make_menu(std::vector<MenuItem> items);

}  // namespace orvane::framework
