// The origin of a page (scheme, host and port) and the rule that tells the application's own
// pages from all others: a page is local when its origin equals the application's base address's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/capability.h"
#include "framework/error.h"

namespace orvane::framework {

struct Origin {
  std::string scheme;  // lower case
  std::string host;    // lower case
  uint16_t port;       // the scheme's default when the address gives none (0 when it has none)
  bool operator==(const Origin&) const = default;
};

// An error when `uri` is not an absolute address with a host.
Result<Origin> parse_origin(std::string_view uri);

// Local when `page_uri` parses and has `app_origin`; every other page (also one that does not
// parse) is remote.
PageKind page_kind(std::string_view page_uri, const Origin& app_origin);

}  // namespace orvane::framework
