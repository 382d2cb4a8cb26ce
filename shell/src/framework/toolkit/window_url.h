// Where a window's web view starts: an absolute URL as given; the entry "index.html" is the
// application's base address unchanged; any other entry is resolved against the base address;
// a blank page is no URL at all.
#pragma once

#include <optional>

#include "framework/url.h"
#include "framework/window_config.h"

namespace orvane::framework {

Result<std::optional<Url>> resolve_window_url(const WindowUrl& url, const Url& base);

}  // namespace orvane::framework
