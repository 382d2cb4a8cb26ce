#include "framework/toolkit/window_url.h"

namespace orvane::framework {

Result<Url> resolve_window_url(const WindowUrl& url, const Url& base) {
  if (const Url* absolute = std::get_if<Url>(&url)) return *absolute;
  const std::string& entry = std::get<AppEntry>(url).path;
  if (entry == "index.html") return base;
  return resolve_reference(base, entry);
}

}  // namespace orvane::framework
