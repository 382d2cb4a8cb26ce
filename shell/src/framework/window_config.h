// The record from which the layer creates a window and its web view. Every field has the
// layer's standard value; an application's record states only where it differs. Sizes and
// positions are logical pixels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "framework/url.h"

namespace orvane::framework {

// A page of the application, named relative to its base address ("index.html" is the base
// address itself).
struct AppEntry {
  std::string path;
};

// No page at all: the web view starts empty and loads only what the application asks for later.
struct BlankPage {};

using WindowUrl = std::variant<AppEntry, Url, BlankPage>;

struct Rgba {
  uint8_t red, green, blue, alpha;
};

struct WindowConfig {
  std::string label = "main";
  bool create = true;  // created when the event loop is ready
  WindowUrl url = AppEntry{"index.html"};
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;  // the layer takes file drops: a dropped file never navigates the page
  bool center = false;
  std::optional<double> x, y;
  double width = 800;
  double height = 600;
  std::optional<double> min_width, min_height, max_width, max_height;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title;
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool skip_taskbar = false;
  bool incognito = false;  // no data kept: an ephemeral store
  bool zoom_hotkeys_enabled = false;
  std::optional<bool> devtools;  // not set: off
  std::optional<Rgba> background_color;
  bool javascript_disabled = false;
  std::optional<std::filesystem::path> data_directory;  // not set: the application's data folder
};

}  // namespace orvane::framework
