/*
 * Turns each capability's permission references into sets of allowed and denied command keys by
 * looking them up recursively in the catalogue, then gives each such command one copy of the
 * capability's grant. Permissions are searched before sets, so a reference that names both
 * resolves as a permission. Resolution stops at the first failing reference and returns no partial
 * result.
 */
#include "framework/page/acl/resolve.h"

#include <set>

namespace orvane::framework {
namespace {

// Set nesting deeper than this can only be a loop (the core catalogue nests two levels).
constexpr int MAX_SET_DEPTH = 8;

// Sets keep each command once, so a command reached twice within one capability, for example
// through two sets, still gets only one grant from it.
struct Expansion {
  std::set<CommandKey> allowed;
  std::set<CommandKey> denied;
};

// depth counts set levels from 0 at the capability's own reference: "core:default" reaches a
// module's default set at depth 1 and its command permissions at depth 2.
Result<void> expand(const Catalogue& catalogue, const std::string& reference, int depth, Expansion& out) {
  if (depth > MAX_SET_DEPTH) return std::unexpected(Error{"permission sets nest in a loop at " + reference});
  for (const Permission& permission : catalogue.permissions) {
    if (permission_reference(permission.module, permission.identifier) != reference) continue;
    (permission.allow ? out.allowed : out.denied).insert({permission.module, permission.command});
    return {};
  }
  for (const PermissionSet& set : catalogue.sets) {
    if (permission_reference(set.module, set.identifier) != reference) continue;
    for (const std::string& member : set.members) {
      if (auto expanded = expand(catalogue, member, depth + 1, out); !expanded) return expanded;
    }
    return {};
  }
  return std::unexpected(Error{"unknown permission " + reference});
}

void add_grants(const std::set<CommandKey>& commands, const Grant& grant,
                std::map<CommandKey, std::vector<Grant>>& into) {
  for (const CommandKey& key : commands) into[key].push_back(grant);
}

}  // namespace

Result<ResolvedAcl> resolve_capabilities(const Catalogue& catalogue, std::span<const Capability> capabilities) {
  ResolvedAcl resolved;
  for (const Capability& capability : capabilities) {
    Expansion expansion;
    for (const std::string& reference : capability.permissions) {
      if (auto expanded = expand(catalogue, reference, 0, expansion); !expanded) {
        return std::unexpected(expanded.error());
      }
    }
    Grant grant{capability.windows, capability.webviews, capability.pages};
    add_grants(expansion.allowed, grant, resolved.allowed);
    add_grants(expansion.denied, grant, resolved.denied);
  }
  return resolved;
}

}  // namespace orvane::framework
