/*
 * Builds and edits notification-area menus. Each item is checked when made for a non-empty id and
 * a readable accelerator. A whole menu is checked when assembled by walking its submenus for
 * repeated ids. A Menu points to a shared MenuModel, so all copies edit one tree. An edit finds
 * the item through locate, changes it, and notifies the observers of the model that directly holds
 * that item. For an item in a submenu, that is the submenu's model.
 */
#include "framework/menu.h"

#include <set>
#include <utility>

#include "framework/toolkit/accelerator.h"

namespace orvane::framework {

// The model holds observers weakly, so a watcher that has ended is not kept alive, and the next
// notification prunes it.
struct MenuModel {
  std::vector<MenuEntry> entries;
  std::vector<std::weak_ptr<MenuObserver>> observers;
};

namespace {

Error no_item(std::string_view id) { return Error{"no menu item with the id \"" + std::string(id) + "\""}; }

// Adds the ids of `entries` and their submenus to `ids`; false at the first id seen twice.
bool collect_ids(const std::vector<MenuEntry>& entries, std::set<std::string, std::less<>>& ids,
                 std::string& repeated) {
  // One set spans all levels, so an id in a submenu that clashes with one in the outer menu is
  // caught. Separators have no id and are skipped.
  for (const MenuEntry& entry : entries) {
    if (const auto* item = std::get_if<MenuItem>(&entry); item && !ids.insert(item->id).second) {
      repeated = item->id;
      return false;
    }
    if (const auto* submenu = std::get_if<Submenu>(&entry);
        submenu && !collect_ids(submenu->menu.entries(), ids, repeated)) {
      return false;
    }
  }
  return true;
}

}  // namespace

Result<MenuItem> make_menu_item(std::string id, std::string text, bool enabled,
                                std::optional<std::string> accelerator) {
  // Only an empty id is refused here; make_menu checks uniqueness later.
  if (id.empty()) return fail("a menu item needs an id");
  if (accelerator) {
    // The parsed result is discarded. Parsing only proves the text is readable, and the item keeps
    // the accelerator text as given.
    Result<Accelerator> parsed = parse_accelerator(*accelerator);
    if (!parsed) return std::unexpected(parsed.error());
  }
  return MenuItem{std::move(id), std::move(text), enabled, std::move(accelerator), std::nullopt};
}

Result<MenuItem> make_check_menu_item(std::string id, std::string text, bool enabled, bool checked,
                                      std::optional<std::string> accelerator) {
  Result<MenuItem> item = make_menu_item(std::move(id), std::move(text), enabled, std::move(accelerator));
  // A check item is an ordinary item whose checked field holds a value. A failed item passes
  // through with its error.
  if (item) item->checked = checked;
  return item;
}

Menu::Menu() : model_(std::make_shared<MenuModel>()) {}

Menu::Menu(std::shared_ptr<MenuModel> model) : model_(std::move(model)) {}

const std::vector<MenuEntry>& Menu::entries() const { return model_->entries; }

// Depth first, so the first match wins. The model returned is that of the menu directly holding
// the item. The function is const yet yields a mutable item, because the entries live in the
// shared model.
Menu::Located Menu::locate(std::string_view id) const {
  for (MenuEntry& entry : model_->entries) {
    if (auto* item = std::get_if<MenuItem>(&entry); item && item->id == id) return {model_.get(), item};
    if (auto* submenu = std::get_if<Submenu>(&entry)) {
      if (Located inner = submenu->menu.locate(id); inner.item) return inner;
    }
  }
  return {};
}

const MenuItem* Menu::find(std::string_view id) const { return locate(id).item; }

void Menu::notify(Located located) const {
  // Expired observers are removed before anyone is notified, so the list does not grow with ended
  // watchers.
  std::erase_if(located.model->observers, [](const auto& observer) { return observer.expired(); });
  // A copy: an observer may add observers while it is told.
  const std::vector<std::weak_ptr<MenuObserver>> observers = located.model->observers;
  for (const auto& weak : observers) {
    if (auto observer = weak.lock()) observer->item_changed(*located.item);
  }
}

Result<void> Menu::set_text(std::string_view id, std::string text) {
  Located located = locate(id);
  if (!located.item) return std::unexpected(no_item(id));
  located.item->text = std::move(text);
  notify(located);
  return {};
}

Result<void> Menu::set_enabled(std::string_view id, bool enabled) {
  Located located = locate(id);
  if (!located.item) return std::unexpected(no_item(id));
  located.item->enabled = enabled;
  notify(located);
  return {};
}

Result<void> Menu::set_checked(std::string_view id, bool checked) {
  Located located = locate(id);
  if (!located.item) return std::unexpected(no_item(id));
  // A checked field with no value marks a plain item, which cannot take a checked state.
  if (!located.item->checked) return fail("the menu item \"" + std::string(id) + "\" is not a check item");
  located.item->checked = checked;
  notify(located);
  return {};
}

// Declared const because it changes only the shared model. Every copy of this menu sees the new
// observer.
void Menu::watch(std::weak_ptr<MenuObserver> observer) const { model_->observers.push_back(std::move(observer)); }

Result<Menu> make_menu(std::vector<MenuEntry> entries) {
  std::set<std::string, std::less<>> ids;
  std::string repeated;
  // For entries such as item "a" followed by a submenu also holding "a", the second "a" fails and
  // is named in the error.
  if (!collect_ids(entries, ids, repeated)) return fail("two menu items share the id \"" + repeated + "\"");
  auto model = std::make_shared<MenuModel>();
  model->entries = std::move(entries);
  return Menu(std::move(model));
}

Result<Menu> make_menu(std::vector<MenuItem> items) {
  // Each item is moved into a MenuEntry and then checked like any other entry list.
  return make_menu(std::vector<MenuEntry>(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end())));
}

}  // namespace orvane::framework
