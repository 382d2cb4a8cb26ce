// The notification-area menu of the shell: "Abrir interface", which shows the window "main"
// and gives it the focus, and "Sair", which ends the application with exit code 0. The icon
// is the default window icon; its menu opens on the secondary click only.
#pragma once

#include <string_view>

#include "framework/app.h"
#include "framework/error.h"

namespace orvane {

inline constexpr const char* MENU_ID_OPEN = "open";
inline constexpr const char* MENU_ID_QUIT = "quit";

// Builds the two items, the menu and the icon, which the application keeps until it exits.
// The first error of the three is the result. Main thread.
framework::Result<void> build_tray(framework::App& app);

// One choice in the menu: "open" shows and focuses "main" when it exists, "quit" asks the
// application to exit with code 0, any other id does nothing. Main thread.
void on_tray_menu_event(const framework::App& app, std::string_view item_id);

}  // namespace orvane
