// The application's say over every navigation of its web views (the top page's and a frame's,
// a reload, a redirect), asked on the main thread before anything of it is requested. A refused
// navigation loads nothing; the web view then shows the refusal's page, made by the
// application, in place of what it showed.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace orvane::framework {

struct NavigationVerdict {
  bool allowed = true;
  std::string refusal_page;  // HTML without an origin of its own (about:blank); empty: a blank page
};

using NavigationGuard = std::function<NavigationVerdict(std::string_view uri)>;

}  // namespace orvane::framework
