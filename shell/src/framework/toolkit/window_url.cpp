/*
 * Turns a window's start page into the URL its web view loads, or into no URL for a blank page.
 */
#include "framework/toolkit/window_url.h"

namespace orvane::framework {

Result<std::optional<Url>> resolve_window_url(const WindowUrl& url, const Url& base) {
  if (std::holds_alternative<BlankPage>(url)) return std::nullopt;
  if (const Url* absolute = std::get_if<Url>(&url)) return *absolute;
  const std::string& entry = std::get<AppEntry>(url).path;
  // The base is returned whole instead of being resolved, so it keeps its own last path segment
  // and its query.
  if (entry == "index.html") return base;
  Result<Url> resolved = resolve_reference(base, entry);
  if (!resolved) return std::unexpected(resolved.error());
  return *resolved;
}

}  // namespace orvane::framework
