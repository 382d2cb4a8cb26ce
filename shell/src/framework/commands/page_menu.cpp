/*
 * Answers questions about a page-built menu tree and converts such a tree into a notification-area
 * Menu. Submenu nodes are converted by calling tray_menu on them in turn. Check nodes become check
 * items and every other leaf becomes a plain item. Only text, enabled state, checked state and
 * accelerator are passed on. Duplicate ids are caught by make_menu, which walks submenus too.
 */
#include "framework/commands/page_menu.h"

#include <algorithm>

namespace orvane::framework {
// Pre-order: a child is compared before its descendants, which are searched before its next
// sibling.
std::shared_ptr<MenuNode> MenuNode::find(std::string_view wanted) const {
  for (const auto& child : children) {
    if (child->id == wanted) return child;
    if (auto below = child->find(wanted)) return below;
  }
  return nullptr;
}

// Used to refuse moving a node under itself or under one of its own descendants.
bool MenuNode::holds(const MenuNode* node) const {
  return node == this || std::any_of(children.begin(), children.end(),
                                     [node](const auto& child) { return child->holds(node); });
}

namespace {

Result<std::vector<MenuEntry>> tray_entries(const MenuNode& menu) {
  std::vector<MenuEntry> entries;
  for (const auto& child : menu.children) {
    if (child->has_children()) {
      // The submenu is built as its own Menu, and make_menu later checks the outer menu across
      // that submenu's ids too.
      auto below = tray_menu(*child);
      if (!below) return std::unexpected(below.error());
      entries.push_back(Submenu{child->text, child->enabled, std::move(*below)});
      continue;
    }
    auto item = child->kind == MenuKind::Check
                    ? make_check_menu_item(child->id, child->text, child->enabled, child->checked, child->accelerator)
                    : make_menu_item(child->id, child->text, child->enabled, child->accelerator);
    // An empty id or an unreadable accelerator stops the whole conversion at the first bad node.
    if (!item) return std::unexpected(item.error());
    entries.push_back(std::move(*item));
  }
  return entries;
}

}  // namespace

Result<Menu> tray_menu(const MenuNode& menu) {
  auto entries = tray_entries(menu);
  if (!entries) return std::unexpected(entries.error());
  return make_menu(std::move(*entries));
}

}  // namespace orvane::framework
