#include "main_window.h"

#include <optional>

#include "config.h"
#include "framework/url.h"

namespace orvane {

void reveal_main_window(const framework::App& app, std::string_view url) {
  const std::optional<framework::WindowHandle> window = app.get_window(MAIN_WINDOW_LABEL);
  if (!window) return;
  if (framework::Result<framework::Url> parsed = framework::parse_url(url)) (void)window->navigate(*parsed);
  show_main_window(*window);
}

void show_main_window(const framework::WindowHandle& window) {
  (void)window.show();
  (void)window.set_focus();
}

}  // namespace orvane
