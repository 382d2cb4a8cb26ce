// The menus a page builds: a tree of nodes (menus, submenus, items, check items and the
// predefined editing items) that the page changes through resource ids. The tree is only a
// model; shown menus are drawn from it again after every change.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/commands/page_image.h"
#include "framework/menu.h"
#include "framework/commands/resource_table.h"

namespace orvane::framework {

enum class MenuKind { Menu, Submenu, Item, Check, Predefined };

// The editing actions of the predefined items, carried out on the web view.
enum class EditAction { Cut, Copy, Paste, SelectAll };

struct MenuNode : Resource {
  MenuKind kind = MenuKind::Item;
  uint32_t rid = 0;
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::optional<std::string> accelerator;  // as "Ctrl+Shift+Q"
  EditAction action = EditAction::Copy;    // for Predefined only
  std::shared_ptr<PageImage> icon;
  std::vector<std::shared_ptr<MenuNode>> children;  // for Menu and Submenu

  bool has_children() const { return kind == MenuKind::Menu || kind == MenuKind::Submenu; }
  // The first node below this one (depth first) whose id is `id`.
  std::shared_ptr<MenuNode> find(std::string_view id) const;
  // Whether `node` is this one or lies below it (a node cannot be put inside itself).
  bool holds(const MenuNode* node) const;
};

// The notification area's form of a menu (its items, check items and submenus); an error when
// two items share an id.
Result<Menu> tray_menu(const MenuNode& menu);

}  // namespace orvane::framework
