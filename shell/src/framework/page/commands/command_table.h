// The built-in commands a page can have carried out, by module and name. A command that the
// permission check lets through is looked up here; each handler reads its arguments, acts on
// the main thread and answers with a JSON value or an error text.
#pragma once

#include <span>
#include <string_view>

#include "framework/page/command_key.h"
#include "framework/page/commands/arguments.h"

namespace orvane::framework {

struct PageCall;

using CommandHandler = Result<Json> (*)(PageCall& call, const Json& args);

struct CommandEntry {
  std::string_view name;
  CommandHandler handler;
};

// Each module's commands (one file per module).
std::span<const CommandEntry> application_commands();
std::span<const CommandEntry> window_commands();
std::span<const CommandEntry> webview_commands();
std::span<const CommandEntry> image_commands();
std::span<const CommandEntry> resource_commands();
std::span<const CommandEntry> event_commands();
std::span<const CommandEntry> path_commands();
std::span<const CommandEntry> menu_commands();
std::span<const CommandEntry> tray_commands();

// The answer of the commands that serve other operating systems only.
Result<Json> not_supported_here(PageCall& call, const Json& args);

// The handler of `command`, or null when the framework carries none.
CommandHandler find_command(const CommandKey& command);

}  // namespace orvane::framework
