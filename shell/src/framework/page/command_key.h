// A command of the page channel by module and name, as the permission set and the command
// tables both name it.
#pragma once

#include <compare>
#include <string>

namespace orvane::framework {

// Keys sort by module name, then command name.
struct CommandKey {
  std::string module;
  std::string command;
  auto operator<=>(const CommandKey&) const = default;
};

// "module.command", the one form in which a command is named to pages.
inline std::string full_name(const CommandKey& key) { return key.module + "." + key.command; }

}  // namespace orvane::framework
