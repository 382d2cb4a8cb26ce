/*
 * Builds, once per process, two read-only views of the command tables: a flat list of every
 * command with its module and default flag, and the permission catalogue that resolve_capabilities
 * expands. Both walk command_modules() in order, so their order follows the tables. Each command
 * yields an allow and a deny permission. Granted commands join their module's default set, and
 * each module's default set joins the combined core set, which is appended last.
 */
#include "framework/page/acl/catalogue.h"

#include <algorithm>

#include "framework/page/commands/command_table.h"

namespace orvane::framework {
namespace {

std::vector<CatalogueCommand> list_commands() {
  std::vector<CatalogueCommand> commands;
  for (const CommandModule& module : command_modules()) {
    for (const CommandEntry& entry : module.commands()) commands.push_back({module.name, entry.name, entry.granted});
  }
  return commands;
}

// Only the command part has "_" turned into "-", because the replace starts after the prefix:
// "allow-" and "set_title" give "allow-set-title".
std::string permission_identifier(std::string_view prefix, std::string_view command) {
  std::string identifier(prefix);
  identifier += command;
  std::replace(identifier.begin() + static_cast<std::ptrdiff_t>(prefix.size()), identifier.end(), '_', '-');
  return identifier;
}

constexpr std::string_view DEFAULT_SET = "default";

Catalogue build_catalogue() {
  Catalogue catalogue;
  // The core set gains one member per module inside the loop and is pushed after all module sets,
  // so it is always the last entry of sets.
  PermissionSet core{std::string(CORE_NAMESPACE), std::string(DEFAULT_SET), "", {}};
  for (const CommandModule& table : command_modules()) {
    const std::string module(table.name);
    PermissionSet module_default{module, std::string(DEFAULT_SET), "", {}};
    for (const CommandEntry& command : table.commands()) {
      std::string allow = permission_identifier("allow-", command.name);
      // Only granted commands enter the module's default set; a deny permission is never a default
      // member.
      if (command.granted) module_default.members.push_back(permission_reference(module, allow));
      catalogue.permissions.push_back({module, std::move(allow), std::string(command.name), true});
      std::string deny = permission_identifier("deny-", command.name);
      catalogue.permissions.push_back({module, std::move(deny), std::string(command.name), false});
    }
    core.members.push_back(permission_reference(module, DEFAULT_SET));
    catalogue.sets.push_back(std::move(module_default));
  }
  catalogue.sets.push_back(std::move(core));
  return catalogue;
}

}  // namespace

std::span<const CatalogueCommand> catalogue_commands() {
  // A function-local static is built on the first call, and that construction is thread-safe;
  // every later call returns the same vector.
  static const std::vector<CatalogueCommand> commands = list_commands();
  return commands;
}

const Catalogue& core_catalogue() {
  static const Catalogue catalogue = build_catalogue();
  return catalogue;
}

std::string permission_reference(std::string_view module, std::string_view identifier) {
  std::string reference(module);
  reference += ':';
  reference += identifier;
  return reference;
}

}  // namespace orvane::framework
