/*
 * Reduces an address to scheme, host and port via parse_url, and counts a page as local only when
 * that triple equals the application's.
 */
#include "framework/page/acl/origin.h"

#include "framework/url.h"

namespace orvane::framework {

Result<Origin> parse_origin(std::string_view uri) {
  auto url = parse_url(uri);
  if (!url) return std::unexpected(url.error());
  return Origin{url->scheme, url->host, url->port};
}

PageKind page_kind(std::string_view page_uri, const Origin& app_origin) {
  auto origin = parse_origin(page_uri);
  return origin && *origin == app_origin ? PageKind::Local : PageKind::Remote;
}

}  // namespace orvane::framework
