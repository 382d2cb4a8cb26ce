#include "framework/page/commands/command_table.h"

#include "framework/page/channel_hub.h"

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

Result<PageChannel*> target_page(PageCall& call, const Json& args) {
  const Json* label = optional_argument(args, "label");
  if (!label) return &call.page;
  if (!label->is_string()) return std::unexpected(Error{"argument label must be a string"});
  PageChannel* page = call.hub.find_page(label->get<std::string>());
  if (!page) return std::unexpected(Error{"no window or web view labelled " + label->get<std::string>()});
  return page;
}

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
