// The shell's own diagnostic lines: one event per line on standard error, handed to the system
// in one write where it takes the line whole, so lines from different threads never mix.
#pragma once

#include <string_view>

namespace orvane {

void log_error(std::string_view line);

}  // namespace orvane
