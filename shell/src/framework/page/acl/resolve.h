// Resolution of capabilities into the permission set the framework checks page calls against:
// every permission and set a capability names is expanded to the commands it grants or refuses,
// and each command gets one grant per capability (its window patterns and page kind).
#pragma once

#include <map>
#include <span>
#include <string>
#include <vector>

#include "framework/capability.h"
#include "framework/error.h"
#include "framework/page/acl/catalogue.h"
#include "framework/page/command_key.h"

namespace orvane::framework {

struct Grant {
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  PageKind pages;
};

struct ResolvedAcl {
  std::map<CommandKey, std::vector<Grant>> allowed;
  std::map<CommandKey, std::vector<Grant>> denied;
};

// An error names the first reference that is in no catalogue entry, or a set nesting that loops.
Result<ResolvedAcl> resolve_capabilities(const Catalogue& catalogue, std::span<const Capability> capabilities);

}  // namespace orvane::framework
