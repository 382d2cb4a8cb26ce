/*
 * Checks menu items and menus. Items need an id and a readable accelerator. A menu keeps its
 * entries in order and rejects an id repeated anywhere in its tree, including inside submenus. A
 * change made by id through one menu is seen by every copy of it, and observers of the menu that
 * directly holds the item are told about the change.
 */
#include "framework/menu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace orvane::framework {
namespace {

MenuItem item(const char* id, bool check = false) {
  auto made = check ? make_check_menu_item(id, std::string("text of ") + id, true, false, std::nullopt)
                    : make_menu_item(id, std::string("text of ") + id, true, std::nullopt);
  EXPECT_TRUE(made) << id;
  return *made;
}

// Keeps a copy of every item reported as changed.
struct Recorder : MenuObserver {
  std::vector<MenuItem> seen;
  void item_changed(const MenuItem& changed) override { seen.push_back(changed); }
};

TEST(MenuItem, NeedsAnIdAndAnAcceleratorThatCanBeRead) {
  auto plain = make_menu_item("open", "Abrir interface", true, std::nullopt);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->text, "Abrir interface");
  EXPECT_FALSE(plain->checked);
  // A readable accelerator such as "Ctrl+Q" is accepted, but "Hyper+Q" is refused, and so is an
  // empty id.
  EXPECT_TRUE(make_menu_item("quit", "Sair", false, "Ctrl+Q"));
  EXPECT_FALSE(make_menu_item("", "Sair", true, std::nullopt));
  EXPECT_FALSE(make_menu_item("quit", "Sair", true, "Hyper+Q"));
  EXPECT_EQ(make_check_menu_item("mute", "Mudo", true, true, std::nullopt)->checked, true);
}

TEST(Menu, KeepsItsEntriesInOrderAndRefusesARepeatedIdEvenInASubmenu) {
  auto inner = make_menu(std::vector<MenuItem>{item("a"), item("b")});
  ASSERT_TRUE(inner);
  auto menu = make_menu(std::vector<MenuEntry>{item("open"), MenuSeparator{}, Submenu{"Mais", true, *inner}});
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->entries().size(), 3u);
  EXPECT_EQ(std::get<MenuItem>(menu->entries()[0]).id, "open");
  EXPECT_TRUE(std::holds_alternative<MenuSeparator>(menu->entries()[1]));
  // find looks inside submenus and returns the address inside inner's own entries, so the submenu
  // shares storage with inner instead of holding a separate copy.
  EXPECT_EQ(menu->find("b"), &std::get<MenuItem>(inner->entries()[1]));
  EXPECT_EQ(menu->find("c"), nullptr);

  EXPECT_FALSE(make_menu(std::vector<MenuItem>{item("x"), item("x")}));
  // The outer "a" clashes with the "a" inside the submenu.
  EXPECT_FALSE(make_menu(std::vector<MenuEntry>{item("a"), Submenu{"Mais", true, *inner}}));
}

// A change reaches the item wherever it sits, every copy of the menu sees it, and the
// observers of the menu that holds the item are told.
TEST(Menu, ChangesItemsLaterAndTellsTheirObservers) {
  auto inner = make_menu(std::vector<MenuItem>{item("mute", true)});
  auto menu = make_menu(std::vector<MenuEntry>{item("open"), Submenu{"Som", true, *inner}});
  ASSERT_TRUE(menu);
  // The copy shares the menu's state, so changes made through menu show up in it.
  const Menu copy = *menu;
  auto outer_observer = std::make_shared<Recorder>();
  auto inner_observer = std::make_shared<Recorder>();
  menu->watch(outer_observer);
  inner->watch(inner_observer);

  ASSERT_TRUE(menu->set_text("open", "Mostrar"));
  ASSERT_TRUE(menu->set_enabled("open", false));
  ASSERT_TRUE(menu->set_checked("mute", true));
  EXPECT_EQ(copy.find("open")->text, "Mostrar");
  EXPECT_FALSE(copy.find("open")->enabled);
  EXPECT_EQ(copy.find("mute")->checked, true);
  // The outer observer saw "open" twice, once for its text and once for enabled. Only the inner
  // observer heard about "mute", because it is held by inner.
  ASSERT_EQ(outer_observer->seen.size(), 2u);
  EXPECT_EQ(outer_observer->seen[1].id, "open");
  ASSERT_EQ(inner_observer->seen.size(), 1u);
  EXPECT_EQ(inner_observer->seen[0].checked, true);

  EXPECT_FALSE(menu->set_text("gone", "x"));
  // set_checked is refused on an item that is not a check item.
  EXPECT_FALSE(menu->set_checked("open", true));  // no check item
  outer_observer.reset();                         // an ended observer is passed over
  EXPECT_TRUE(menu->set_text("open", "Abrir"));
}

}  // namespace
}  // namespace orvane::framework
