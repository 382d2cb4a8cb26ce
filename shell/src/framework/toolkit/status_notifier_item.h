// One notification-area item on the session bus, as the org.kde.StatusNotifierItem interface
// describes it: its properties, the methods a host calls (each answered with an empty success
// and otherwise ignored: clicks on the icon itself do nothing), the signals that tell hosts of
// a change, and its registration with the host's watcher whenever that name gets a new owner.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/error.h"

typedef struct _GDBusConnection GDBusConnection;

namespace orvane::framework {

// What hosts read of the item. Empty texts mean no title and no tooltip.
struct ItemLook {
  std::string id;
  int icon_width = 0;
  int icon_height = 0;
  std::vector<unsigned char> icon_argb;  // ARGB32 in network byte order
  std::string title;
  std::string tooltip;
  bool visible = true;      // Status "Active", else "Passive"
  bool item_is_menu = false;  // true: hosts open the menu on a primary click too
  std::string menu_path;    // object path of the item's dbusmenu
};

class StatusNotifierItem {
 public:
  // Exports the item at `object_path` of `connection` and starts watching for the watcher. An
  // error when the object cannot be exported.
  static Result<std::unique_ptr<StatusNotifierItem>> create(GDBusConnection* connection, std::string object_path,
                                                            ItemLook look);
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;
  ~StatusNotifierItem();

  const ItemLook& look() const { return look_; }

  void set_icon(int width, int height, std::vector<unsigned char> argb);
  void set_title(std::string title);
  void set_tooltip(std::string tooltip);
  void set_visible(bool visible);
  void set_item_is_menu(bool item_is_menu);

 private:
  StatusNotifierItem(GDBusConnection* connection, std::string object_path, ItemLook look);
  void emit(const char* signal, const char* status = nullptr);
  static void on_watcher_appeared(GDBusConnection* connection, const char* name, const char* owner, void* self);

  GDBusConnection* connection_;
  std::string object_path_;
  ItemLook look_;
  unsigned registration_ = 0;
  unsigned watch_ = 0;

  friend struct ItemVtable;
};

}  // namespace orvane::framework
