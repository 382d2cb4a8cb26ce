/*
 * Checks the fixed core permission catalogue: its counts of commands, permissions and sets, the
 * make-up of each module's default set, how permission identifiers derive from command names, and
 * that the core default set lists the nine module defaults in order.
 */
#include "framework/page/acl/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace orvane::framework {
namespace {

// Returns the module's set whose identifier is "default", or null when there is none, which the
// callers stop on with ASSERT_NE.
const PermissionSet* find_set(std::string_view module) {
  for (const PermissionSet& set : core_catalogue().sets) {
    if (set.module == module && set.identifier == "default") return &set;
  }
  return nullptr;
}

TEST(AclCatalogue, HoldsTwoPermissionsPerCommandAndOneDefaultSetPerModule) {
  // Each of the 163 commands yields one allow and one deny permission, hence 326; the 10 sets are
  // the nine module defaults plus the core default.
  EXPECT_EQ(catalogue_commands().size(), 163u);
  EXPECT_EQ(core_catalogue().permissions.size(), 326u);
  EXPECT_EQ(core_catalogue().sets.size(), 10u);
}

TEST(AclCatalogue, ModulesHaveTheirCommandAndDefaultCounts) {
  struct Case { std::string_view module; size_t commands; size_t in_default; };
  // The command counts add up to the 163 above (8+4+78+18+15+5+1+22+12); windows, webviews and
  // application put only part of their commands in their defaults.
  const Case cases[] = {{"paths", 8, 8},       {"events", 4, 4},      {"windows", 78, 28},
                        {"webviews", 18, 4},   {"application", 15, 8}, {"images", 5, 5},
                        {"resources", 1, 1},   {"menus", 22, 22},     {"tray", 12, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.module));
    auto commands = std::count_if(catalogue_commands().begin(), catalogue_commands().end(),
                                  [&](const CatalogueCommand& command) { return command.module == c.module; });
    EXPECT_EQ(static_cast<size_t>(commands), c.commands);
    const PermissionSet* set = find_set(c.module);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->members.size(), c.in_default);
    EXPECT_EQ(set->description, "");
    for (const std::string& member : set->members) {
      EXPECT_EQ(member.rfind(std::string(c.module) + ":allow-", 0), 0u) << member;
    }
  }
}

TEST(AclCatalogue, NamesPermissionsAfterTheirCommandWithDashes) {
  std::set<std::string> names;
  for (const Permission& permission : core_catalogue().permissions) {
    // For example, an allow permission for command inner_size must be named allow-inner-size; the
    // set insert fails when any module:identifier reference appears twice.
    std::string expected = (permission.allow ? "allow-" : "deny-") + permission.command;
    std::replace(expected.begin(), expected.end(), '_', '-');
    EXPECT_EQ(permission.identifier, expected);
    EXPECT_TRUE(names.insert(permission_reference(permission.module, permission.identifier)).second)
        << permission.identifier << " twice";
  }
  EXPECT_TRUE(names.contains("windows:allow-inner-size"));
  EXPECT_TRUE(names.contains("windows:deny-set-title"));
  EXPECT_TRUE(names.contains("tray:allow-set-show-menu-on-left-click"));
}

TEST(AclCatalogue, CoreDefaultSetIsTheNineModuleSetsInOrder) {
  const PermissionSet* core = find_set(CORE_NAMESPACE);
  ASSERT_NE(core, nullptr);
  const std::vector<std::string> expected = {"paths:default",   "events:default",      "windows:default",
                                             "webviews:default", "application:default", "images:default",
                                             "resources:default", "menus:default",      "tray:default"};
  EXPECT_EQ(core->members, expected);
  EXPECT_EQ(core->description, "");
}

}  // namespace
}  // namespace orvane::framework
