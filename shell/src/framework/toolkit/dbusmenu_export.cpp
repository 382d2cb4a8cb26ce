/*
 * Mirrors a Menu as a libdbusmenu tree served at one object path. set_menu releases the old tree,
 * stores the menu and builds a new tree, indexing the item nodes by id in nodes_. The export
 * watches each menu and submenu, so item_changed can refresh a node's properties in place. Each
 * item node carries its id, which on_activated reads to toggle a check item, flush the pending
 * reply and call the click handler.
 */
#include "framework/toolkit/dbusmenu_export.h"

#include <gio/gio.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>

#include <utility>

#include "framework/toolkit/accelerator.h"

namespace orvane::framework {
namespace {

constexpr const char* ID_KEY = "orvane-item-id";

// Builds the "aas" shortcut value: a single array holding the modifiers first and the key last,
// e.g. [["Control","Shift","q"]].
GVariant* shortcut_value(const Accelerator& accelerator) {
  GVariantBuilder keys;
  g_variant_builder_init(&keys, G_VARIANT_TYPE("as"));
  for (const std::string& modifier : accelerator.modifiers) g_variant_builder_add(&keys, "s", modifier.c_str());
  g_variant_builder_add(&keys, "s", accelerator.key.c_str());
  GVariantBuilder shortcuts;
  g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("aas"));
  g_variant_builder_add_value(&shortcuts, g_variant_builder_end(&keys));
  return g_variant_builder_end(&shortcuts);
}

// Sets the properties of `node` that show `item`.
void show_item(DbusmenuMenuitem* node, const MenuItem& item) {
  dbusmenu_menuitem_property_set(node, DBUSMENU_MENUITEM_PROP_LABEL, item.text.c_str());
  dbusmenu_menuitem_property_set_bool(node, DBUSMENU_MENUITEM_PROP_ENABLED, item.enabled);
  // Only items with a checked state get a toggle type and state.
  if (item.checked) {
    dbusmenu_menuitem_property_set(node, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE, DBUSMENU_MENUITEM_TOGGLE_CHECK);
    dbusmenu_menuitem_property_set_int(node, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE,
                                       *item.checked ? DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED
                                                     : DBUSMENU_MENUITEM_TOGGLE_STATE_UNCHECKED);
  }
  if (item.accelerator) {
    // An accelerator that does not parse is left off the item; the rest of the item is still
    // shown.
    if (Result<Accelerator> accelerator = parse_accelerator(*item.accelerator)) {
      dbusmenu_menuitem_property_set_variant(node, DBUSMENU_MENUITEM_PROP_SHORTCUT, shortcut_value(*accelerator));
    }
  }
}

}  // namespace

DbusmenuExport::DbusmenuExport(GDBusConnection* connection, const std::string& object_path, ClickHandler on_click)
    : connection_(G_DBUS_CONNECTION(g_object_ref(connection))),
      server_(dbusmenu_server_new(object_path.c_str())),
      on_click_(std::move(on_click)) {}

std::shared_ptr<DbusmenuExport> DbusmenuExport::create(GDBusConnection* connection, const std::string& object_path,
                                                       Menu menu, ClickHandler on_click) {
  // set_menu runs only after the shared_ptr owns the export, because build_tree passes
  // weak_from_this to the menus and that pointer would be empty inside the constructor.
  std::shared_ptr<DbusmenuExport> served(new DbusmenuExport(connection, object_path, std::move(on_click)));
  served->set_menu(std::move(menu));
  return served;
}

DbusmenuExport::~DbusmenuExport() {
  release_tree();
  g_object_unref(server_);
  g_object_unref(connection_);
}

void DbusmenuExport::set_menu(Menu menu) {
  release_tree();
  menu_ = std::move(menu);
  root_ = build_tree(menu_);
  dbusmenu_server_set_root(server_, root_);
}

DbusmenuMenuitem* DbusmenuExport::build_tree(const Menu& menu) {
  menu.watch(weak_from_this());
  DbusmenuMenuitem* parent = dbusmenu_menuitem_new();
  for (const MenuEntry& entry : menu.entries()) {
    DbusmenuMenuitem* child = nullptr;
    if (const auto* item = std::get_if<MenuItem>(&entry)) {
      child = build_item(*item);
    } else if (const auto* submenu = std::get_if<Submenu>(&entry)) {
      child = build_tree(submenu->menu);
      dbusmenu_menuitem_property_set(child, DBUSMENU_MENUITEM_PROP_LABEL, submenu->text.c_str());
      dbusmenu_menuitem_property_set_bool(child, DBUSMENU_MENUITEM_PROP_ENABLED, submenu->enabled);
      dbusmenu_menuitem_property_set(child, DBUSMENU_MENUITEM_PROP_CHILD_DISPLAY,
                                     DBUSMENU_MENUITEM_CHILD_DISPLAY_SUBMENU);
    } else {
      child = dbusmenu_menuitem_new();
      dbusmenu_menuitem_property_set(child, DBUSMENU_MENUITEM_PROP_TYPE, "separator");
    }
    dbusmenu_menuitem_child_append(parent, child);
    g_object_unref(child);  // the parent holds it
  }
  return parent;
}

DbusmenuMenuitem* DbusmenuExport::build_item(const MenuItem& item) {
  DbusmenuMenuitem* node = dbusmenu_menuitem_new();
  show_item(node, item);
  // The node owns a copy of the id, freed with g_free together with the node; on_activated reads
  // it back to learn which item was clicked.
  g_object_set_data_full(G_OBJECT(node), ID_KEY, g_strdup(item.id.c_str()), g_free);
  // Connected with `this` as the data, so release_tree can disconnect every handler of the tree by
  // that pointer.
  g_signal_connect(node, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(&DbusmenuExport::on_activated), this);
  nodes_.emplace(item.id, node);
  return node;
}

void DbusmenuExport::release_tree() {
  // Handlers are disconnected before the root is dropped. Only item nodes get handlers, and nodes_
  // lists each of them.
  for (const auto& [id, node] : nodes_) g_signal_handlers_disconnect_by_data(node, this);
  nodes_.clear();
  if (root_) g_object_unref(std::exchange(root_, nullptr));
}

void DbusmenuExport::item_changed(const MenuItem& item) {
  // A menu served before may still report its own items: only the served one counts.
  if (menu_.find(item.id) != &item) return;
  if (auto node = nodes_.find(item.id); node != nodes_.end()) show_item(node->second, item);
}

void DbusmenuExport::on_activated(DbusmenuMenuitem* node, unsigned, void* self) {
  auto* served = static_cast<DbusmenuExport*>(self);
  const std::string id = static_cast<const char*>(g_object_get_data(G_OBJECT(node), ID_KEY));
  // The handler may replace the menu or drop the icon: this export lives until it returns.
  const std::shared_ptr<DbusmenuExport> keep = served->shared_from_this();
  // The check state is flipped in the served menu before the handler runs, so the handler sees the
  // new state.
  if (const MenuItem* item = served->menu_.find(id); item && item->checked) {
    (void)served->menu_.set_checked(id, !*item->checked);
  }
  // libdbusmenu queued the reply to the click before it let the item fire.
  g_dbus_connection_flush_sync(served->connection_, nullptr, nullptr);
  if (served->on_click_) served->on_click_(id);
}

}  // namespace orvane::framework
