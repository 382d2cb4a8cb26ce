/*
 * Finds the window "main" by its label, then navigates, shows and focuses it. A missing window or
 * a URL that does not parse makes the step do nothing.
 */
#include "main_window.h"

#include <optional>

#include "config.h"
#include "framework/url.h"

namespace orvane {

namespace {

void navigate(const framework::WindowHandle& window, std::string_view url) {
  // A URL that does not parse is dropped without a message, and the result of the navigation is
  // discarded.
  if (framework::Result<framework::Url> parsed = framework::parse_url(url)) (void)window.navigate(*parsed);
}

}  // namespace

void reveal_main_window(const framework::App& app, std::string_view url) {
  const std::optional<framework::WindowHandle> window = app.get_window(MAIN_WINDOW_LABEL);
  if (!window) return;
  navigate(*window, url);
  show_main_window(*window);
}

void navigate_main_window(const framework::App& app, std::string_view url) {
  if (const std::optional<framework::WindowHandle> window = app.get_window(MAIN_WINDOW_LABEL)) navigate(*window, url);
}

void show_main_window(const framework::WindowHandle& window) {
  (void)window.show();
  (void)window.set_focus();
}

}  // namespace orvane
