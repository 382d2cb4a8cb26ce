// Resolution of capabilities into the permission set the framework checks page calls against:
// every permission and set a capability names is expanded to the commands it grants or refuses,
// and each command gets one grant per capability (its window patterns and page kind).
#pragma once

#include <compare>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "framework/page/acl/catalogue.h"
#include "framework/error.h"

namespace orvane::framework {

// Which pages a grant reaches: those of the application's own origin, or any other.
enum class PageKind { Local, Remote };

struct Capability {
  std::string identifier;
  std::string description;
  std::vector<std::string> windows;   // glob patterns matched against window labels
  std::vector<std::string> webviews;  // glob patterns matched against web-view labels
  PageKind pages;
  std::vector<std::string> permissions;  // references "module:identifier" to permissions or sets
};

// A command by module and name; keys sort by module name, then command name.
struct CommandKey {
  std::string module;
  std::string command;
  auto operator<=>(const CommandKey&) const = default;
};

// "module.command", the one form in which a command is named to pages.
std::string full_name(const CommandKey& key);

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
