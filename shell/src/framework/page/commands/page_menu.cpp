#include "framework/page/commands/page_menu.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

namespace orvane::framework {
namespace {

// Visits the nodes below `top` depth first, in order, each with its level (`top`'s children are
// on level 1), until `visit` returns true; returns that node, or null. The path is kept in a
// vector of its own, so the walk needs no recursion.
template <class Visit>
std::shared_ptr<MenuNode> walk(const MenuNode& top, Visit visit) {
  std::vector<std::pair<const MenuNode*, size_t>> path{{&top, 0}};
  while (!path.empty()) {
    auto [node, next] = path.back();
    if (next == node->children.size()) {
      path.pop_back();
      continue;
    }
    ++path.back().second;
    const std::shared_ptr<MenuNode>& child = node->children[next];
    if (visit(*child, path.size())) return child;
    if (child->has_children()) path.emplace_back(child.get(), 0);
  }
  return nullptr;
}

// The levels of `node`'s own tree, `node` counted: 1 for an item or an empty menu.
size_t height(const MenuNode& node) {
  size_t deepest = 0;
  walk(node, [&deepest](const MenuNode&, size_t level) {
    deepest = std::max(deepest, level);
    return false;
  });
  return deepest + 1;
}

// The levels from the top of the tree `node` stands in down to `node`, both counted.
size_t depth(const MenuNode& node) {
  size_t levels = 1;
  for (const MenuNode* above = node.parent; above; above = above->parent) ++levels;
  return levels;
}

// Whether `node` is `outer` or stands somewhere below it.
bool inside(const MenuNode& node, const MenuNode& outer) {
  for (const MenuNode* at = &node; at; at = at->parent) {
    if (at == &outer) return true;
  }
  return false;
}

Result<void> check_items(const MenuNode& menu, const std::vector<std::shared_ptr<MenuNode>>& items) {
  const size_t room = MAX_MENU_DEPTH - std::min(depth(menu), MAX_MENU_DEPTH);
  std::set<const MenuNode*> submenus;
  for (const auto& item : items) {
    if (item->kind == MenuKind::Menu) return fail("a menu cannot be an item; use a submenu");
    if (inside(menu, *item)) return fail("a menu cannot be put inside itself");
    if (item->has_children() && (item->parent || !submenus.insert(item.get()).second)) {
      return fail("a submenu can stand in one place only");
    }
    if (height(*item) > room) return fail("menus nest at most " + std::to_string(MAX_MENU_DEPTH) + " levels deep");
  }
  return {};
}

}  // namespace

MenuNode::~MenuNode() {
  for (const auto& child : children) {
    if (child->parent == this) child->parent = nullptr;
  }
}

std::shared_ptr<MenuNode> MenuNode::find(std::string_view wanted) const {
  return walk(*this, [wanted](const MenuNode& node, size_t) { return node.id == wanted; });
}

Result<void> put_items(MenuNode& menu, size_t position, const std::vector<std::shared_ptr<MenuNode>>& items) {
  if (auto checked = check_items(menu, items); !checked) return checked;
  for (const auto& item : items) {
    if (item->has_children()) item->parent = &menu;
  }
  auto at = menu.children.begin() + static_cast<std::ptrdiff_t>(std::min(position, menu.children.size()));
  menu.children.insert(at, items.begin(), items.end());
  return {};
}

std::shared_ptr<MenuNode> take_item(MenuNode& menu, size_t position) {
  std::shared_ptr<MenuNode> taken = std::move(menu.children[position]);
  menu.children.erase(menu.children.begin() + static_cast<std::ptrdiff_t>(position));
  if (taken->parent == &menu) taken->parent = nullptr;
  return taken;
}

namespace {

Result<std::vector<MenuEntry>> tray_entries(const MenuNode& menu) {
  std::vector<MenuEntry> entries;
  for (const auto& child : menu.children) {
    if (child->has_children()) {
      auto below = tray_menu(*child);
      if (!below) return std::unexpected(below.error());
      entries.push_back(Submenu{child->text, child->enabled, std::move(*below)});
      continue;
    }
    auto item = child->kind == MenuKind::Check
                    ? make_check_menu_item(child->id, child->text, child->enabled, child->checked, child->accelerator)
                    : make_menu_item(child->id, child->text, child->enabled, child->accelerator);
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
