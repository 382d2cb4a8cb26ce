/*
 * Tests the access check for page calls and its helpers. With the resolved page permissions, a
 * command passes only when it is granted and the caller is window "main" showing a page on the app
 * origin, while the channel fetch command passes for any page. Further cases cover a deny
 * outweighing a grant, resolution failing on an unknown permission, origin parsing and label glob
 * matching.
 */
#include "framework/page/acl/check.h"

#include <gtest/gtest.h>

#include "framework/page/acl/glob.h"
#include "page_permissions.h"

namespace orvane::framework {
namespace {

// The port is explicit here, so a page on http's default port 80 does not match.
const Origin APP_ORIGIN{"http", "127.0.0.1", 3847};

TEST(AclCheck, AllowsOnlyGrantedCommandsToLocalPagesOfMain) {
  auto acl = orvane::resolve_page_permissions();
  ASSERT_TRUE(acl);
  struct Case { std::string_view window; std::string_view uri; CommandKey command; bool allowed; };
  // Any path, query or fragment on the exact scheme, host and port passes; another port, scheme,
  // host spelling, a missing port, a non-http or empty address, another window or an ungranted
  // command is refused.
  const Case cases[] = {
      {"main", "http://127.0.0.1:3847/app", {"windows", "inner_size"}, true},
      {"main", "http://127.0.0.1:3847/other/page?q=1#top", {"application", "version"}, true},
      {"main", "http://127.0.0.1:3847/app", {"windows", "set_title"}, false},
      {"main", "http://127.0.0.1:3847/app", {"application", "default_window_icon"}, false},
      {"main", "http://127.0.0.1:3847/app", {"nothing", "at_all"}, false},
      {"main", "http://127.0.0.1:3848/app", {"windows", "inner_size"}, false},
      {"main", "https://127.0.0.1:3847/app", {"windows", "inner_size"}, false},
      {"main", "http://localhost:3847/app", {"windows", "inner_size"}, false},
      {"main", "http://127.0.0.1/app", {"windows", "inner_size"}, false},
      {"main", "about:blank", {"windows", "inner_size"}, false},
      {"main", "not an address", {"windows", "inner_size"}, false},
      {"main", "", {"windows", "inner_size"}, false},
      {"main2", "http://127.0.0.1:3847/app", {"windows", "inner_size"}, false},
      {"other", "http://127.0.0.1:3847/app", {"application", "version"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.window) + " " + std::string(c.uri) + " " + full_name(c.command));
    auto checked = check_call(*acl, c.command, {c.window, c.window, c.uri}, APP_ORIGIN);
    EXPECT_EQ(checked.has_value(), c.allowed);
    if (!checked) {
      // Every refusal carries the same text whatever its reason, naming only the command.
      EXPECT_EQ(checked.error().text, "Command " + full_name(c.command) + " not allowed by ACL");
    }
  }
}

TEST(AclCheck, ChannelFetchIsAllowedToEveryPage) {
  // An empty ResolvedAcl grants nothing, so these passes show the fetch command skips both grants
  // and the origin test.
  const ResolvedAcl nothing_granted;
  for (std::string_view uri : {"http://127.0.0.1:3847/app", "http://127.0.0.1:3848/app", "garbage"}) {
    EXPECT_TRUE(check_call(nothing_granted, CHANNEL_FETCH_COMMAND, {"other", "other", uri}, APP_ORIGIN)) << uri;
  }
}

TEST(AclCheck, RefusalNamesTheCommandByModuleAndName) {
  EXPECT_EQ(refusal_text(full_name({"windows", "set_title"})), "Command windows.set_title not allowed by ACL");
}

TEST(AclCheck, ADenyingPermissionOutweighsAGrant) {
  // The list grants the paths default set and denies join; join is refused while dirname, also in
  // that default, still passes.
  Capability capability{"c", "", {"main"}, {}, PageKind::Local, {"paths:default", "paths:deny-join"}};
  auto acl = resolve_capabilities(core_catalogue(), {&capability, 1});
  ASSERT_TRUE(acl);
  Caller caller{"main", "main", "http://127.0.0.1:3847/app"};
  EXPECT_FALSE(check_call(*acl, {"paths", "join"}, caller, APP_ORIGIN));
  EXPECT_TRUE(check_call(*acl, {"paths", "dirname"}, caller, APP_ORIGIN));
}

TEST(AclCheck, ResolutionNamesAnUnknownPermission) {
  Capability capability{"c", "", {"main"}, {}, PageKind::Local, {"paths:allow-fly"}};
  auto acl = resolve_capabilities(core_catalogue(), {&capability, 1});
  ASSERT_FALSE(acl);
  EXPECT_EQ(acl.error().text, "unknown permission paths:allow-fly");
}

TEST(AclOrigin, ParsesSchemeHostAndEffectivePort) {
  struct Case { std::string_view uri; Origin origin; };
  const Case cases[] = {
      {"http://127.0.0.1:3847/app", {"http", "127.0.0.1", 3847}},
      {"HTTP://LocalHost/app", {"http", "localhost", 80}},
      {"https://127.0.0.1/", {"https", "127.0.0.1", 443}},
  };
  for (const Case& c : cases) {
    auto origin = parse_origin(c.uri);
    ASSERT_TRUE(origin) << c.uri;
    EXPECT_EQ(*origin, c.origin) << c.uri;
  }
  EXPECT_FALSE(parse_origin("/app"));
  EXPECT_FALSE(parse_origin("file:///tmp/page.html"));
  EXPECT_FALSE(parse_origin("http://[::1/app"));
  // The explicit length keeps the embedded NUL byte inside the view, and such text gives no
  // origin.
  EXPECT_FALSE(parse_origin(std::string_view("http://127.0.0.1:3847\0.example", 29)));
}

TEST(AclGlob, MatchesLabels) {
  struct Case { std::string_view pattern, label; bool matches; };
  // Matching covers the whole label and is case-sensitive: * takes any run including none, ?
  // exactly one character, brackets a class with ! negating it, and a backslash makes the next
  // character literal.
  const Case cases[] = {
      {"main", "main", true},    {"main", "main2", false}, {"main", "Main", false}, {"main", "", false},
      {"ma*", "main", true},     {"*", "", true},          {"m?in", "main", true},  {"m?in", "min", false},
      {"[a-m]ain", "main", true}, {"[!m]ain", "main", false}, {"m\\*", "m*", true}, {"m\\*", "mx", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(glob_matches(c.pattern, c.label), c.matches) << c.pattern << " ~ " << c.label;
  }
}

}  // namespace
}  // namespace orvane::framework
