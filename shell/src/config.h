// The application context of orvane: product identity, the one window "main", the web
// interface's addresses, the web view's data (page caches cleared at every start), the
// security settings, the package information, the default
// window icon and the pages' permission set, all fixed when the program is built. The pages'
// permission set is one capability, for the window "main" and local pages only, granting the
// default set of every core module of the framework; every command it does not grant is refused
// to every page. The page channel resolves it when the application's set-up installs it.
#pragma once

#include "framework/capability.h"
#include "framework/context.h"
#include "framework/error.h"

namespace orvane {

inline constexpr const char* PRODUCT_NAME = "Orvane";
inline constexpr const char* VERSION = "0.4.1";
inline constexpr const char* IDENTIFIER = "app.orvane.Orvane";
inline constexpr const char* MAIN_WINDOW_LABEL = "main";
inline constexpr const char* APP_URL = "http://127.0.0.1:3847/app";
inline constexpr const char* DEV_URL = "http://localhost:3000/app";
inline constexpr const char* PACKAGE_NAME = "orvane";
inline constexpr const char* PACKAGE_DESCRIPTION = "Orvane - gravador de reuniões com transcrição ao vivo";

// The window record of "main": hidden at start, centred, 1600 by 920, at least 1024 by 640,
// titled "Orvane", with no page until the probe navigates it; every other option the layer's
// standard.
framework::WindowConfig main_window_config();

// Builds the context from the constants above; an error only when an address or the version
// does not parse (which the constants never cause).
framework::Result<framework::Context> app_context();

framework::Capability page_capability();

}  // namespace orvane
