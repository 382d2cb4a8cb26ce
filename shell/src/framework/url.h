// Absolute URLs of the hierarchical kind the web view loads (scheme://host[:port]/path?query#
// fragment): parsing with the scheme and host in lower case and the scheme's default port
// filled in, writing back, and resolving a relative reference against a base URL.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/error.h"

namespace orvane::framework {

struct Url {
  std::string scheme;    // lower case, without ":"
  std::string host;      // lower case; an IPv6 address keeps its brackets
  uint16_t port = 0;     // the given port, else the scheme's default (0 when it has none)
  std::string path;      // begins with "/" ("/" when the URL gives none)
  std::string query;     // without "?"; empty when absent
  std::string fragment;  // without "#"; empty when absent
  bool has_query = false;
  bool has_fragment = false;

  bool operator==(const Url&) const = default;
};

// An error when `text` is not an absolute URL with an authority, has an empty host, a port
// that is not a number of 0 to 65535, user information, or spaces or control characters.
Result<Url> parse_url(std::string_view text);

// The URL as text; the port is left out when it is the scheme's default.
std::string to_string(const Url& url);

// Resolves `reference` (absolute, or relative as in a link of a page) against `base`.
Result<Url> resolve_reference(const Url& base, std::string_view reference);

}  // namespace orvane::framework
