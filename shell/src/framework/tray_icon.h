// An icon in the desktop's notification area: an item on the session bus (StatusNotifierItem)
// with its menu served over dbusmenu. Hosts open the menu on the secondary click (also on the
// primary one when asked); clicks on the icon itself do nothing. The item registers with the
// hosts' watcher whenever that name gets an owner, so a panel that starts late or is re-created
// shows it too. Build and use it on the main thread; menu events arrive on its main context.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/error.h"
#include "framework/image.h"
#include "framework/menu.h"

namespace orvane::framework {

struct TrayIconOptions {
  Image icon;
  Menu menu;
  bool menu_on_left_click = false;
  std::function<void(std::string_view item_id)> on_menu_event;
};

struct TrayIconState;

// A handle to one icon; copies share it. The icon leaves the bus when the last copy ends.
class TrayIcon {
 public:
  // An error for an image without a positive size and width * height * 4 bytes.
  Result<void> set_icon(Image icon);
  void set_menu(Menu menu);
  void set_tooltip(std::optional<std::string> tooltip);
  void set_title(std::optional<std::string> title);
  void set_visible(bool visible);
  void set_menu_on_left_click(bool menu_on_left_click);

 private:
  explicit TrayIcon(std::shared_ptr<TrayIconState> state);
  friend Result<TrayIcon> build_tray_icon(TrayIconOptions options);

  std::shared_ptr<TrayIconState> state_;
};

// An error when there is no session bus, the image is not a valid one, or the item cannot be
// put on the bus. No watcher on the bus is no error: the item waits for one.
Result<TrayIcon> build_tray_icon(TrayIconOptions options);

}  // namespace orvane::framework
