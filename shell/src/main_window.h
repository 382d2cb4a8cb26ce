// The window "main" brought to the user: shown and given the focus, from the notification-area
// menu, or first navigated to the web interface once the readiness probe has ended.
#pragma once

#include <string_view>

#include "framework/app.h"

namespace orvane {

// Navigates "main" to `url` (when it parses), then shows and focuses it; nothing when there
// is no window "main". From the probe thread each step goes to the main thread in that order.
void reveal_main_window(const framework::App& app, std::string_view url);

// Only the navigation of reveal_main_window: the window stays as hidden or shown as it was.
void navigate_main_window(const framework::App& app, std::string_view url);

// Shows `window`, then gives it the focus; both results are ignored.
void show_main_window(const framework::WindowHandle& window);

}  // namespace orvane
