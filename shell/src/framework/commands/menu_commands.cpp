/*
 * An empty command table: no menu commands are registered here.
 */
#include "framework/commands/command_table.h"

namespace orvane::framework {

std::span<const CommandEntry> menu_commands() { return {}; }

}  // namespace orvane::framework
