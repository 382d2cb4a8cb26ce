/*
 * Reduces an address to its origin (scheme, host, port) by parsing it with GLib's GUri. Scheme and
 * host are lowercased and a missing port becomes the scheme's default, so page_kind can compare a
 * page's origin with the application's field by field.
 */
#include "framework/acl_origin.h"

#include <glib.h>

#include <memory>

namespace orvane::framework {
namespace {

// -1 for any other scheme, the same value GUri uses for no port.
int default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return -1;
}

std::string lower(const char* text) {
  std::string out = text ? text : "";
  // Lowercases ASCII only; a null text, such as the host of an address without one, becomes "".
  for (char& c : out) c = g_ascii_tolower(c);
  return out;
}

}  // namespace

Result<Origin> parse_origin(std::string_view uri) {
  // Checked before the conversion to a C string, which would otherwise parse "a\0b" as "a".
  if (uri.find('\0') != std::string_view::npos) return std::unexpected(Error{"invalid address: it holds a NUL"});
  GError* error = nullptr;
  std::unique_ptr<GUri, decltype(&g_uri_unref)> parsed(
      g_uri_parse(std::string(uri).c_str(), G_URI_FLAGS_NONE, &error), &g_uri_unref);
  if (!parsed) {
    Error failure{std::string("invalid address: ") + error->message};
    g_error_free(error);
    return std::unexpected(failure);
  }
  Origin origin{lower(g_uri_get_scheme(parsed.get())), lower(g_uri_get_host(parsed.get())),
                g_uri_get_port(parsed.get())};
  if (origin.port == -1) origin.port = default_port(origin.scheme);
  return origin;
}

PageKind page_kind(std::string_view page_uri, const Origin& app_origin) {
  auto origin = parse_origin(page_uri);
  // An address that does not parse counts as Remote.
  return origin && *origin == app_origin ? PageKind::Local : PageKind::Remote;
}

}  // namespace orvane::framework
