// What the application lets its pages call, as it writes it down in its context: each
// capability names the windows (or web views) whose pages it serves, the kind of page, and the
// page channel's permissions and permission sets it grants ("module:identifier"). The page
// channel resolves them against its catalogue when it is installed.
#pragma once

#include <string>
#include <vector>

namespace orvane::framework {

// Which pages a grant reaches: those of the application's own origin, or any other.
enum class PageKind { Local, Remote };

struct Capability {
  std::string identifier;
  std::string description;
  std::vector<std::string> windows;   // glob patterns matched against window labels
  std::vector<std::string> webviews;  // glob patterns matched against web-view labels
  PageKind pages;
  std::vector<std::string> permissions;  // references "module:identifier" to permissions or sets
};

}  // namespace orvane::framework
