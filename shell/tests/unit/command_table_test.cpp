/*
 * Cross-checks the command table against the resolved page permissions. Every granted key must
 * resolve to a command, and every catalogue command outside the default set must be absent, so no
 * command without a grant can be found through the table.
 */
#include "framework/page/commands/command_table.h"

#include <gtest/gtest.h>

#include "page_permissions.h"

namespace orvane::framework {
namespace {

TEST(CommandTable, CarriesEveryGrantedCommandAndNoRefusedOne) {
  auto acl = orvane::resolve_page_permissions();
  ASSERT_TRUE(acl);
  for (const auto& [key, grants] : acl->allowed) EXPECT_NE(find_command(key), nullptr) << full_name(key);
  for (const CatalogueCommand& command : catalogue_commands()) {
    CommandKey key{std::string(command.module), std::string(command.name)};
    if (!command.in_default) {
      EXPECT_EQ(find_command(key), nullptr) << full_name(key) << " is refused to every page";
    }
  }
  // An unknown name in a known module also resolves to null.
  EXPECT_EQ(find_command({"windows", "no_such_command"}), nullptr);
}

}  // namespace
}  // namespace orvane::framework
