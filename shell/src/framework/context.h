// The application context: everything the layer takes from the program about the application
// itself, fixed when the program is built and read-only once handed to the builder.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "framework/capability.h"
#include "framework/image.h"
#include "framework/semver.h"
#include "framework/url.h"
#include "framework/window_config.h"

namespace orvane::framework {

struct BuildConfig {
  Url app_url;  // the base address the application's pages are served from
  Url dev_url;  // kept for development work; a production build does not use it
};

struct SecurityConfig {
  std::optional<std::string> content_security_policy;
  bool freeze_prototype = false;
  bool asset_protocol = false;
};

struct Config {
  std::string product_name;
  std::string version;
  std::string identifier;  // reverse-domain name; names the web view's data and cache folders
  // What pages stored in earlier runs that could run again (service workers, the HTTP caches,
  // CacheStorage) is cleared before the first page loads; cookies and page storage stay.
  bool clear_page_caches = false;
  std::vector<WindowConfig> windows;
  BuildConfig build;
  SecurityConfig security;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct Context {
  Config config;
  PackageInfo package;
  std::optional<Image> default_window_icon;
  std::vector<Capability> capabilities;  // what the pages may call
};

}  // namespace orvane::framework
