#include "config.h"

#include "default_window_icon.h"

namespace orvane {
namespace {

framework::Image default_icon() {
  return {DEFAULT_WINDOW_ICON_SIZE, DEFAULT_WINDOW_ICON_SIZE,
          std::vector<unsigned char>(DEFAULT_WINDOW_ICON_RGBA.begin(), DEFAULT_WINDOW_ICON_RGBA.end())};
}

}  // namespace

framework::WindowConfig main_window_config() {
  framework::WindowConfig window;
  window.label = MAIN_WINDOW_LABEL;
  // Nothing loads at creation: the first page is the probe's navigation, made once the user's
  // own server answers, and the page-load guard checks that one and every later one.
  window.url = framework::BlankPage{};
  window.center = true;
  window.width = 1600;
  window.height = 920;
  window.min_width = 1024;
  window.min_height = 640;
  window.title = PRODUCT_NAME;
  window.visible = false;
  return window;
}

framework::Result<framework::Context> app_context() {
  auto app_url = framework::parse_url(APP_URL);
  if (!app_url) return std::unexpected(app_url.error());
  auto dev_url = framework::parse_url(DEV_URL);
  if (!dev_url) return std::unexpected(dev_url.error());
  auto version = framework::parse_semver(VERSION);
  if (!version) return std::unexpected(version.error());

  framework::Context context;
  context.config.product_name = PRODUCT_NAME;
  context.config.version = VERSION;
  context.config.identifier = IDENTIFIER;
  context.config.clear_page_caches = true;
  context.config.windows = {main_window_config()};
  context.config.build = {*app_url, *dev_url};
  context.config.security = {};  // no content-security policy, no prototype freeze, no asset protocol
  context.package = {PRODUCT_NAME, *version, "", PACKAGE_DESCRIPTION, PACKAGE_NAME};
  context.default_window_icon = default_icon();
  context.capabilities = {page_capability()};
  return context;
}

framework::Capability page_capability() {
  return {
      .identifier = "main-window",
      .description = "Pages of the main window: the default set of every core module",
      .windows = {MAIN_WINDOW_LABEL},
      .webviews = {},
      .pages = framework::PageKind::Local,
      .permissions = {"core:default"},
  };
}

}  // namespace orvane
