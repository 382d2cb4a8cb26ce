// The commands folder holds the page channel's commands and what they act on (page menus and
// their drawing, images, tray icons, the resource table, event listeners, window geometry).
//
// The commands: one table per module (one file each), whose rows are the one place a command
// is named. A row says whether the module's "default" permission set grants the command and
// carries its handler; a command that set refuses has none. The permission catalogue is built
// from these rows, and a call that the permission check lets through is looked up here. Each
// handler reads its arguments, acts on the main thread and answers with a JSON value or an
// error text.
#pragma once

#include <span>
#include <string_view>

#include "framework/page/command_key.h"
#include "framework/page/commands/arguments.h"

namespace orvane::framework {

struct PageCall;

using CommandHandler = Result<Json> (*)(PageCall& call, const Json& args);

// The two values of a row's grant, so that a table reads as a list.
inline constexpr bool GRANTED = true;
inline constexpr bool REFUSED = false;

struct CommandEntry {
  std::string_view name;
  bool granted;                      // a member of its module's "default" set
  CommandHandler handler = nullptr;  // null for a refused command
};

struct CommandModule {
  std::string_view name;
  std::span<const CommandEntry> (*commands)();
};

// Each module's commands.
std::span<const CommandEntry> path_commands();
std::span<const CommandEntry> event_commands();
std::span<const CommandEntry> window_commands();
std::span<const CommandEntry> webview_commands();
std::span<const CommandEntry> application_commands();
std::span<const CommandEntry> image_commands();
std::span<const CommandEntry> resource_commands();
std::span<const CommandEntry> menu_commands();
std::span<const CommandEntry> tray_commands();

// The modules in catalogue order.
std::span<const CommandModule> command_modules();

// The answer of the commands that serve other operating systems only.
Result<Json> not_supported_here(PageCall& call, const Json& args);

// The handler of `command`, or null when the framework carries none.
CommandHandler find_command(const CommandKey& command);

}  // namespace orvane::framework
