#include "framework/page/commands/command_table.h"

namespace orvane::framework {
namespace {

struct Module {
  std::string_view name;
  std::span<const CommandEntry> (*commands)();
};

const Module MODULES[] = {
    {"application", application_commands}, {"windows", window_commands}, {"webviews", webview_commands},
    {"images", image_commands},            {"resources", resource_commands}, {"events", event_commands},
    {"paths", path_commands},              {"menus", menu_commands},      {"tray", tray_commands},
};

}  // namespace

Result<Json> not_supported_here(PageCall&, const Json&) {
  return std::unexpected(Error{"not supported on this platform"});
}

CommandHandler find_command(const CommandKey& command) {
  for (const Module& module : MODULES) {
    if (module.name != command.module) continue;
    for (const CommandEntry& entry : module.commands()) {
      if (entry.name == command.command) return entry.handler;
    }
  }
  return nullptr;
}

}  // namespace orvane::framework
