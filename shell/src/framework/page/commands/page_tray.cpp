/*
 * Redraws each tray icon's menu from its page menu; an icon without one, or whose menu fails to
 * convert, keeps its shown menu.
 */
#include "framework/page/commands/page_tray.h"

namespace orvane::framework {

void refresh_tray_menus(PageChannel& page) {
  page.resources().each<PageTray>([](int64_t, PageTray& tray) {
    if (!tray.menu) return;
    if (auto shown = tray_menu(*tray.menu)) tray.icon.set_menu(std::move(*shown));
  });
}

}  // namespace orvane::framework
