#include "framework/page/acl/glob.h"

#include <fnmatch.h>

#include <string>

namespace orvane::framework {

bool glob_matches(std::string_view pattern, std::string_view text) {
  // A label with a NUL would be cut short by the C interface; no label holds one, so none matches.
  if (pattern.find('\0') != std::string_view::npos || text.find('\0') != std::string_view::npos) return false;
  return fnmatch(std::string(pattern).c_str(), std::string(text).c_str(), 0) == 0;
}

}  // namespace orvane::framework
