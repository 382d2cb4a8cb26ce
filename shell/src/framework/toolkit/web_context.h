// The web context a window's web view runs in: its data (persistent cookies in SQLite, local
// storage and the rest) in a folder of its own, its cache in another, and downloads saved in
// the user's download folder; when asked, what pages stored there in earlier runs that could
// run again is cleared first (page_cache_sweep.h). An ephemeral context keeps nothing.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <string>

#include "framework/error.h"

namespace orvane::framework {

struct WebDataFolders {
  std::filesystem::path data;   // $XDG_DATA_HOME/<identifier> unless the window names one
  std::filesystem::path cache;  // $XDG_CACHE_HOME/<identifier>
};

// The folders for an application identifier, from the user's XDG base folders.
WebDataFolders web_data_folders(const std::string& identifier);

// A new context owning one reference; an error when a folder cannot be created (mode 0700).
Result<WebKitWebContext*> make_web_context(const WebDataFolders& folders, bool clear_page_caches);
WebKitWebContext* make_ephemeral_web_context();

}  // namespace orvane::framework
