// The menus a page builds: a tree of nodes (menus, submenus, items, check items and the
// predefined editing items) that the page changes through resource ids. The tree is only a
// model; shown menus are drawn from it again after every change. A submenu stands in one place
// of one tree at most (an item may stand in several), and no tree nests deeper than
// MAX_MENU_DEPTH, so a tree is no larger than what the page sent and no walk over it (here, or
// in drawing it) goes deeper than that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/menu.h"
#include "framework/page/commands/page_image.h"
#include "framework/page/commands/resource_table.h"

namespace orvane::framework {

// Levels of a menu tree, its top menu and its items counted: a menu holding one item has two.
inline constexpr size_t MAX_MENU_DEPTH = 64;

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
  std::vector<std::shared_ptr<MenuNode>> children;  // for Menu and Submenu; change through put_items
  MenuNode* parent = nullptr;                       // for a Submenu: the node it stands in

  MenuNode() = default;
  MenuNode(const MenuNode&) = delete;
  MenuNode& operator=(const MenuNode&) = delete;
  ~MenuNode() override;

  bool has_children() const { return kind == MenuKind::Menu || kind == MenuKind::Submenu; }
  // The first node below this one (depth first) whose id is `id`.
  std::shared_ptr<MenuNode> find(std::string_view id) const;
};

// Puts `items` into `menu` (a menu or submenu) at `position`, clamped to its end. Refused with an
// error text, and nothing changed, when an item is a menu, a submenu that stands somewhere
// already (or twice in `items`), `menu` itself or a submenu that holds it, or when the tree would
// nest deeper than MAX_MENU_DEPTH.
Result<void> put_items(MenuNode& menu, size_t position, const std::vector<std::shared_ptr<MenuNode>>& items);

// Takes the child at `position` (which must exist) out of `menu`; a submenu then stands nowhere.
std::shared_ptr<MenuNode> take_item(MenuNode& menu, size_t position);

// The notification area's form of a menu (its items, check items and submenus); an error when
// two items share an id.
Result<Menu> tray_menu(const MenuNode& menu);

}  // namespace orvane::framework
