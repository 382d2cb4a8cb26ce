/*
 * An empty command table: no tray commands are registered here.
 */
#include "framework/commands/command_table.h"

namespace orvane::framework {

std::span<const CommandEntry> tray_commands() { return {}; }

}  // namespace orvane::framework
