/*
 * Pins what resolve_page_permissions yields. There are 92 allowed commands and no denied ones, and
 * each has a single grant limited to the window "main", no webviews and local pages. The test also
 * fixes which readers and creators are granted and which window-changing commands are left out.
 */
#include "config.h"

#include <gtest/gtest.h>

#include <map>

#include "page_permissions.h"

namespace orvane {
namespace {

using framework::CommandKey;

TEST(PagePermissions, ResolveToTheNinetyTwoDefaultCommandsEachWithOneLocalGrantForMain) {
  auto acl = resolve_page_permissions();
  ASSERT_TRUE(acl) << acl.error().text;
  EXPECT_EQ(acl->allowed.size(), 92u);
  EXPECT_TRUE(acl->denied.empty());
  // begin and rbegin give the first and last keys in order, by module and then by name, so allowed
  // is an ordered map.
  EXPECT_EQ(acl->allowed.begin()->first, (CommandKey{"application", "framework_version"}));
  EXPECT_EQ(acl->allowed.rbegin()->first, (CommandKey{"windows", "title"}));

  std::map<std::string, size_t> per_module;
  for (const auto& [key, grants] : acl->allowed) {
    ++per_module[key.module];
    // ASSERT stops at the first command with more or fewer than one grant, before grants[0] is
    // read.
    ASSERT_EQ(grants.size(), 1u) << framework::full_name(key);
    EXPECT_EQ(grants[0].windows, std::vector<std::string>{"main"});
    EXPECT_TRUE(grants[0].webviews.empty());
    EXPECT_EQ(grants[0].pages, framework::PageKind::Local);
  }
  // The counts sum to 8+4+5+22+8+1+12+4+28 = 92, which matches the total checked above.
  const std::map<std::string, size_t> expected = {{"application", 8}, {"events", 4},   {"images", 5},
                                                  {"menus", 22},      {"paths", 8},    {"resources", 1},
                                                  {"tray", 12},       {"webviews", 4}, {"windows", 28}};
  EXPECT_EQ(per_module, expected);
}

// The internal_toggle_* commands are granted while the plain toggle_maximize is refused. Creators
// of images, menus and trays are granted, but creators of windows and webviews are not.
TEST(PagePermissions, GrantReadersAndCreatorsButNotWindowControl) {
  auto acl = resolve_page_permissions();
  ASSERT_TRUE(acl);
  for (const CommandKey& granted : {CommandKey{"windows", "inner_size"}, CommandKey{"windows", "internal_toggle_maximize"},
                                    CommandKey{"webviews", "internal_toggle_devtools"}, CommandKey{"application", "version"},
                                    CommandKey{"images", "new"}, CommandKey{"images", "from_bytes"},
                                    CommandKey{"menus", "new"}, CommandKey{"tray", "new"}, CommandKey{"resources", "close"}}) {
    EXPECT_TRUE(acl->allowed.contains(granted)) << framework::full_name(granted);
  }
  for (const CommandKey& refused : {CommandKey{"windows", "set_title"}, CommandKey{"windows", "create"},
                                    CommandKey{"windows", "toggle_maximize"}, CommandKey{"webviews", "create"},
                                    CommandKey{"webviews", "create_window"}, CommandKey{"application", "default_window_icon"},
                                    CommandKey{"application", "show"}}) {
    EXPECT_FALSE(acl->allowed.contains(refused)) << framework::full_name(refused);
  }
}

}  // namespace
}  // namespace orvane
