// The permission set of the page command channel: the folder holds the catalogue of every
// command's permissions (this file), the resolution of the application's capabilities against
// it, and the check of each call.
//
// The catalogue of the core modules: every command a page can call, one "allow-" and one
// "deny-" permission per command, a "default" set per module and the combined "core:default" set
// of the nine module sets. Built once from the command tables' rows; read-only.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::framework {

// The namespace of the combined set.
inline constexpr std::string_view CORE_NAMESPACE = "core";

struct CatalogueCommand {
  std::string_view module;
  std::string_view name;
  bool in_default;  // a member of its module's "default" set
};

// Every command of the tables, grouped by module in catalogue order.
std::span<const CatalogueCommand> catalogue_commands();

struct Permission {
  std::string module;
  std::string identifier;  // "allow-" or "deny-" and the command name with "_" turned into "-"
  std::string command;
  bool allow;
};

struct PermissionSet {
  std::string module;  // a core module, or CORE_NAMESPACE for the combined set
  std::string identifier;
  std::string description;
  std::vector<std::string> members;  // references "module:identifier" to permissions or sets
};

struct Catalogue {
  std::vector<Permission> permissions;
  std::vector<PermissionSet> sets;
};

// The catalogue of the core modules, built on first use.
const Catalogue& core_catalogue();

// "module:identifier", the form in which sets and capabilities name their members.
std::string permission_reference(std::string_view module, std::string_view identifier);

}  // namespace orvane::framework
