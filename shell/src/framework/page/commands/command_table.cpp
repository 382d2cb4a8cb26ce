/*
 * Lists the nine command modules in catalogue order and resolves a command by walking that list.
 * It first matches the module name, then the row name inside that module's table. The module
 * tables are reached through their functions, so each module file keeps its rows private.
 */
#include "framework/page/commands/command_table.h"

namespace orvane::framework {
namespace {

constexpr CommandModule MODULES[] = {
    {"paths", path_commands},          {"events", event_commands},       {"windows", window_commands},
    {"webviews", webview_commands},    {"application", application_commands}, {"images", image_commands},
    {"resources", resource_commands},  {"menus", menu_commands},         {"tray", tray_commands},
};

}  // namespace

// The span views the constant array, so it is valid for the life of the program.
std::span<const CommandModule> command_modules() { return MODULES; }

// A single handler that several modules place in their rows for commands that exist only on other
// platforms. It is granted, so a page gets this error text rather than a refusal.
Result<Json> not_supported_here(PageCall&, const Json&) {
  return std::unexpected(Error{"not supported on this platform"});
}

// This is a linear scan with the first match winning. A refused row carries a null handler and
// hands it back as it is, so callers see null both for a command that is unknown and for one the
// tables list without a handler.
CommandHandler find_command(const CommandKey& command) {
  for (const CommandModule& module : MODULES) {
    if (module.name != command.module) continue;
    for (const CommandEntry& entry : module.commands()) {
      if (entry.name == command.command) return entry.handler;
    }
  }
  return nullptr;
}

}  // namespace orvane::framework
