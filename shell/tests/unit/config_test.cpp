/*
 * Checks the fixed values that app_context returns: product name, version, identifier form, the
 * built-in app and dev URLs, security settings left unset, package data, the default icon size,
 * and the single hidden, centred main window with its sizes and flags.
 */
#include "config.h"

#include <gtest/gtest.h>

#include <regex>

namespace orvane {
namespace {

TEST(AppContext, HoldsTheApplicationsFixedValues) {
  auto context = app_context();
  ASSERT_TRUE(context);
  const auto& config = context->config;
  EXPECT_EQ(config.product_name, "Orvane");
  EXPECT_EQ(config.version, "0.4.1");
  // A lowercase first label followed by one or more dot-separated labels, each starting with a
  // letter and allowing hyphens after it.
  EXPECT_TRUE(std::regex_match(config.identifier, std::regex("[a-z][a-z0-9]*(\\.[A-Za-z][A-Za-z0-9-]*)+")));
  EXPECT_EQ(framework::to_string(config.build.app_url), "http://127.0.0.1:3847/app");
  // The port is kept as its own parsed field, not only inside the string form.
  EXPECT_EQ(config.build.app_url.port, 3847);
  EXPECT_EQ(framework::to_string(config.build.dev_url), "http://localhost:3000/app");
  // Each optional security setting is left unset.
  EXPECT_FALSE(config.security.content_security_policy);
  EXPECT_FALSE(config.security.freeze_prototype);
  EXPECT_FALSE(config.security.asset_protocol);

  const auto& package = context->package;
  EXPECT_EQ(package.name, "Orvane");
  EXPECT_EQ(package.package_name, "orvane");
  // The version string "0.4.1" parses to a SemVer whose last two parts are empty.
  EXPECT_EQ(package.version, (framework::SemVer{0, 4, 1, "", ""}));
  EXPECT_TRUE(package.description.starts_with("Orvane - "));
  // The description must be a single line.
  EXPECT_EQ(package.description.find('\n'), std::string::npos);

  ASSERT_TRUE(context->default_window_icon);
  EXPECT_EQ(context->default_window_icon->width, 32);
  EXPECT_EQ(context->default_window_icon->height, 32);
  // 32 × 32 pixels × 4 RGBA bytes = 4096.
  EXPECT_EQ(context->default_window_icon->rgba.size(), 4096u);
}

TEST(AppContext, HasTheOneWindowMainHiddenAndCentred) {
  auto context = app_context();
  ASSERT_TRUE(context);
  ASSERT_EQ(context->config.windows.size(), 1u);
  const auto& window = context->config.windows[0];
  EXPECT_EQ(window.label, "main");
  EXPECT_TRUE(window.create);
  // The main window starts on a blank page rather than on any URL.
  EXPECT_TRUE(std::holds_alternative<framework::BlankPage>(window.url));
  EXPECT_TRUE(window.center);
  EXPECT_FALSE(window.visible);
  EXPECT_EQ(window.width, 1600);
  EXPECT_EQ(window.height, 920);
  EXPECT_EQ(window.min_width, 1024);
  EXPECT_EQ(window.min_height, 640);
  EXPECT_FALSE(window.max_width);
  EXPECT_FALSE(window.max_height);
  EXPECT_TRUE(window.resizable && window.maximizable && window.minimizable && window.closable);
  EXPECT_TRUE(window.decorations);
  EXPECT_EQ(window.title, "Orvane");
  EXPECT_FALSE(window.zoom_hotkeys_enabled);
  // An unset devtools setting counts as off.
  EXPECT_FALSE(window.devtools.value_or(false));
  EXPECT_TRUE(window.drag_drop_enabled);
  EXPECT_FALSE(window.incognito);
  EXPECT_FALSE(window.data_directory);
}

}  // namespace
}  // namespace orvane
