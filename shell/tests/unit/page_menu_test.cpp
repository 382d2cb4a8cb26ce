/*
 * Checks put_items, take_item and find on a shared_ptr menu tree. A submenu may stand in only one
 * place, may not go inside itself, and the tree may not exceed 64 levels. A refused put leaves the
 * children unchanged. Items may be repeated, and find searches depth-first in order.
 */
#include "framework/page/commands/page_menu.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvane::framework {
namespace {

using Node = std::shared_ptr<MenuNode>;

Node node(MenuKind kind, std::string id = "") {
  auto made = std::make_shared<MenuNode>();
  made->kind = kind;
  made->id = std::move(id);
  return made;
}

Node submenu(std::string id = "") { return node(MenuKind::Submenu, std::move(id)); }

// A chain of `levels` submenus, each standing in the one before; returns its top and bottom.
std::pair<Node, Node> chain(size_t levels) {
  Node top = submenu("top");
  Node bottom = top;
  for (size_t level = 1; level < levels; ++level) {
    Node next = submenu("level " + std::to_string(level + 1));
    EXPECT_TRUE(put_items(*bottom, 0, {next})) << level;
    bottom = next;
  }
  return {top, bottom};
}

// These texts must match the error messages exactly.
const std::string SHARED = "a submenu can stand in one place only";
const std::string INSIDE_ITSELF = "a menu cannot be put inside itself";
const std::string TOO_DEEP = "menus nest at most 64 levels deep";

TEST(PageMenu, RefusesSharedSelfContainingAndTooDeepTreesAndChangesNothing) {
  struct Case {
    const char* label;
    std::function<std::pair<Node, std::vector<Node>>()> make;  // the menu, and what goes into it
    std::string error;
  };
  // Holds parents alive, because a submenu whose parent is gone no longer counts as placed
  // anywhere (see ASubmenuWhoseMenuIsGoneStandsNowhere).
  std::vector<Node> kept;  // menus that must outlive their case
  const Case cases[] = {
      {"submenu standing elsewhere",
       [&kept] {
         Node shared = submenu();
         Node other = kept.emplace_back(node(MenuKind::Menu));
         EXPECT_TRUE(put_items(*other, 0, {shared}));
         return std::pair{node(MenuKind::Menu), std::vector{shared}};
       },
       SHARED},
      {"submenu twice in one call", [] { Node s = submenu(); return std::pair{node(MenuKind::Menu), std::vector{s, s}}; },
       SHARED},
      {"submenu into itself", [] { Node s = submenu(); return std::pair{s, std::vector{s}}; }, INSIDE_ITSELF},
      {"submenu into its own descendant",
       [] {
         auto [top, bottom] = chain(3);
         return std::pair{bottom, std::vector{top}};
       },
       INSIDE_ITSELF},
      {"a menu as an item", [] { return std::pair{submenu(), std::vector{node(MenuKind::Menu)}}; },
       "a menu cannot be an item; use a submenu"},
      {"a chain filled to its deepest level",
       [&kept] {
         // bottom is at level 63, and the submenu and item added to it reach level 64, the most
         // allowed.
         auto [top, bottom] = chain(63);  // with these, 64 levels
         kept.push_back(top);
         return std::pair{bottom, std::vector{submenu(), node(MenuKind::Item)}};
       },
       ""},
      {"a chain one level too deep, put in from below",
       [] {
         // The new Menu sits above the 64 submenus, making 65 levels.
         auto [top, bottom] = chain(64);
         return std::pair{node(MenuKind::Menu), std::vector{top}};
       },
       TOO_DEEP},
      {"an item one level too deep, put in from above",
       [&kept] {
         auto [top, bottom] = chain(64);
         kept.push_back(top);
         // An item inside bottom, which is at level 64, would be at level 65, so items count as a
         // level too.
         return std::pair{bottom, std::vector{node(MenuKind::Item)}};
       },
       TOO_DEEP},
  };
  for (const Case& c : cases) {
    auto [menu, items] = c.make();
    // Copied before the put so that a refused put can be shown to change nothing.
    const auto before = menu->children;
    auto put = put_items(*menu, 0, items);
    if (c.error.empty()) {
      EXPECT_TRUE(put) << c.label << ": " << put.error().text;
      continue;
    }
    ASSERT_FALSE(put) << c.label;
    EXPECT_EQ(put.error().text, c.error) << c.label;
    EXPECT_EQ(menu->children, before) << c.label;
  }
}

TEST(PageMenu, AnItemMayStandInSeveralPlacesAndATakenSubmenuInANewOne) {
  Node item = node(MenuKind::Item, "quit");
  Node file = submenu("file");
  Node bar = node(MenuKind::Menu);
  Node other = node(MenuKind::Menu);
  // One item may appear twice in the same submenu and also elsewhere.
  ASSERT_TRUE(put_items(*file, 0, {item, item}));
  ASSERT_TRUE(put_items(*bar, 0, {file, item}));
  EXPECT_EQ(bar->find("quit"), item);
  EXPECT_FALSE(put_items(*other, 0, {file}));
  // take_item frees file from bar, so other may then take it.
  EXPECT_EQ(take_item(*bar, 0), file);
  EXPECT_TRUE(put_items(*other, 0, {file}));
  EXPECT_EQ(other->find("quit"), item);
  EXPECT_EQ(bar->find("file"), nullptr);
}

// When bar is destroyed, file's place in it ends, so a new menu can take file.
TEST(PageMenu, ASubmenuWhoseMenuIsGoneStandsNowhere) {
  Node file = submenu("file");
  {
    Node bar = node(MenuKind::Menu);
    ASSERT_TRUE(put_items(*bar, 0, {file}));
  }
  EXPECT_TRUE(put_items(*node(MenuKind::Menu), 0, {file}));
}

TEST(PageMenu, FindsDepthFirstInOrderThroughTheDeepestTree) {
  auto [top, bottom] = chain(63);
  Node early = node(MenuKind::Item, "twin");
  Node late = node(MenuKind::Item, "twin");
  ASSERT_TRUE(put_items(*bottom, 0, {node(MenuKind::Item, "deepest")}));
  ASSERT_TRUE(put_items(*top, 0, {early}));
  // An index past the end, such as 99, still succeeds, which puts late after the chain.
  ASSERT_TRUE(put_items(*top, 99, {late}));
  EXPECT_EQ(top->find("deepest"), bottom->children[0]);
  // Depth-first in order returns the first "twin" found, which is early at index 0.
  EXPECT_EQ(top->find("twin"), early);
  EXPECT_EQ(top->find("level 63"), bottom);
  EXPECT_EQ(top->find("nowhere"), nullptr);
}

}  // namespace
}  // namespace orvane::framework
