#include "request_policy.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace tallyrec {
namespace {

struct Case {
  std::vector<std::string_view> hosts;
  std::vector<std::string_view> origins;
  bool allowed;
  std::vector<std::string_view> fetch_sites = {};
};

// Programs are served; pages are not: any Origin, and any mark of a browser but "none" (the
// user's own act), is refused, the web interface's own origins included.
TEST(RequestPolicyTest, ServesProgramsUnderLoopbackHostsOnly) {
  const Case cases[] = {
      {{}, {}, true},  // no Host at all (HTTP/1.0 clients)
      {{"127.0.0.1:9876"}, {}, true},
      {{"localhost:9876"}, {}, true},
      {{"LocalHost:9876"}, {}, true},
      {{"[::1]:9876"}, {}, true},
      // a page's request, whatever its origin
      {{"127.0.0.1:9876"}, {"http://127.0.0.1:3847"}, false},
      {{"127.0.0.1:9876"}, {"http://localhost:3847"}, false},
      {{"localhost:9876"}, {"http://localhost:3000"}, false},
      {{}, {"http://localhost:3847"}, false},
      {{"127.0.0.1:9876"}, {"http://evil.example"}, false},
      {{"127.0.0.1:9876"}, {"null"}, false},
      {{"127.0.0.1:9876"}, {""}, false},
      // DNS rebinding: a site's name pointed at the loopback address
      {{"evil.example:9876"}, {}, false},
      {{"localhost"}, {}, false},
      {{"127.0.0.1"}, {}, false},
      {{"127.0.0.1:3847"}, {}, false},
      {{"127.0.0.1:98765"}, {}, false},
      {{"x127.0.0.1:9876"}, {}, false},
      {{""}, {}, false},
      {{"127.0.0.1:9876", "evil.example:9876"}, {}, false},
      // what the browser says of the request: only the user's own act passes
      {{"127.0.0.1:9876"}, {}, false, {"cross-site"}},
      {{"127.0.0.1:9876"}, {}, false, {"same-site"}},
      {{"127.0.0.1:9876"}, {}, false, {"same-origin"}},
      {{"127.0.0.1:9876"}, {}, false, {"Cross-Site"}},
      {{"127.0.0.1:9876"}, {}, false, {"none", "same-origin"}},
      {{"127.0.0.1:9876"}, {}, false, {""}},
      {{}, {}, false, {"same-site"}},
      {{"127.0.0.1:9876"}, {"http://127.0.0.1:3847"}, false, {"same-site"}},
      {{"127.0.0.1:9876"}, {}, true, {"none"}},
      {{"127.0.0.1:9876"}, {}, true, {"None"}},
  };
  for (const Case& c : cases) {
    std::string hosts, origins;
    for (auto h : c.hosts) hosts += std::string(h) + " | ";
    for (auto o : c.origins) origins += std::string(o) + " | ";
    for (auto f : c.fetch_sites) origins += "fetch-site " + std::string(f) + " | ";
    EXPECT_EQ(caller_allowed(c.hosts, c.origins, c.fetch_sites), c.allowed)
        << "hosts: " << hosts << " origins: " << origins;
  }
}

}  // namespace
}  // namespace tallyrec
