// Serves a Menu on the session bus with libdbusmenu-glib at one object path: one dbusmenu item
// per entry, in order, kept in step with later changes of the menu's items. A click on an item
// reaches the click handler with the item's id on the main context (a check item toggles first),
// after the host's call was answered on the wire, so a handler that ends the program leaves no
// host waiting for its reply.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "framework/menu.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _DbusmenuServer DbusmenuServer;
typedef struct _DbusmenuMenuitem DbusmenuMenuitem;

namespace orvane::framework {

class DbusmenuExport final : public MenuObserver, public std::enable_shared_from_this<DbusmenuExport> {
 public:
  using ClickHandler = std::function<void(std::string_view item_id)>;

  // libdbusmenu serves on the process's shared session-bus connection, which `connection` is.
  static std::shared_ptr<DbusmenuExport> create(GDBusConnection* connection, const std::string& object_path,
                                                Menu menu, ClickHandler on_click);
  ~DbusmenuExport() override;

  // Serves `menu` in place of the one served so far.
  void set_menu(Menu menu);

  void item_changed(const MenuItem& item) override;

 private:
  DbusmenuExport(GDBusConnection* connection, const std::string& object_path, ClickHandler on_click);
  DbusmenuMenuitem* build_tree(const Menu& menu);
  DbusmenuMenuitem* build_item(const MenuItem& item);
  void release_tree();
  static void on_activated(DbusmenuMenuitem* node, unsigned timestamp, void* self);

  GDBusConnection* connection_;
  DbusmenuServer* server_;
  ClickHandler on_click_;
  Menu menu_;
  DbusmenuMenuitem* root_ = nullptr;
  std::map<std::string, DbusmenuMenuitem*, std::less<>> nodes_;  // item id -> its node in root_
};

}  // namespace orvane::framework
