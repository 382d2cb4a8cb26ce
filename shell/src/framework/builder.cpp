/*
 * Checks a Context, starts GTK on the display and names the program for the window manager. Only
 * then does it create the shared AppCore, hand the web-view hook and navigation guard to its
 * main-thread side, and install the default window icon. The check comes first, so an unusable
 * context fails without opening the display.
 */
#include "framework/builder.h"

#include <set>

#include "framework/app_core.h"
#include "framework/toolkit/main_thread_state.h"
#include "framework/toolkit/pixbuf.h"

namespace orvane::framework {
namespace {

// Each window label may appear once. An icon needs a positive width and height before its bytes
// are counted; a 16 × 16 icon needs exactly 1024. The casts make the multiplication happen in
// size_t.
Result<void> check_context(const Context& context) {
  std::set<std::string> labels;
  for (const auto& window : context.config.windows)
    if (!labels.insert(window.label).second) return fail("two windows are labelled \"" + window.label + "\"");
  if (const auto& icon = context.default_window_icon) {
    if (icon->width <= 0 || icon->height <= 0 ||
        icon->rgba.size() != static_cast<size_t>(icon->width) * static_cast<size_t>(icon->height) * 4)
      return fail("the default window icon's pixels do not match its size");
  }
  return {};
}

}  // namespace

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder& Builder::on_web_view(WebViewHook hook) {
  web_view_hook_ = std::move(hook);
  return *this;
}

Builder& Builder::guard_navigations(NavigationGuard guard) {
  navigation_guard_ = std::move(guard);
  return *this;
}

Result<App> Builder::build(Context context) {
  if (auto checked = check_context(context); !checked) return std::unexpected(checked.error());
  // With null arguments GTK reads no command line. When DISPLAY is unset, the error shows empty
  // quotes.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return fail(std::string("cannot open the display \"") + (display ? display : "") + "\"");
  }
  // WM_CLASS is (identifier, product name); the client leader window keeps the identifier as
  // its name, so that only the application's own windows carry the product's title.
  g_set_prgname(context.config.identifier.c_str());
  gdk_set_program_class(context.config.product_name.c_str());
  // The builder's states and setup hook are moved into the core, so this builder's own copies are
  // left empty.
  auto core = std::make_shared<AppCore>(std::move(context), std::move(states_), std::move(setup_));
  core->native->web_view_hook = std::move(web_view_hook_);
  core->native->navigation_guard = std::move(navigation_guard_);
  if (const auto& icon = core->context.default_window_icon) {
    // The core's native state holds the pixbuf for the application's lifetime, and windows made
    // afterwards take it as their default icon.
    core->native->icon = make_pixbuf(*icon);
    gtk_window_set_default_icon(core->native->icon);
  }
  return App(std::move(core));
}

}  // namespace orvane::framework
