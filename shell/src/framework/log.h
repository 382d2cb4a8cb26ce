// The one way the shell writes to standard error: a line per event, handed to the system in one
// write where it takes the line whole, so lines from different threads never mix; and the one
// fatal exit, which writes its text that way and ends the process at once.
#pragma once

#include <string_view>

namespace orvane::framework {

// The exit code of a failed start.
inline constexpr int FATAL_EXIT_CODE = 101;

void log_error(std::string_view line);

// Writes `text` as one line, then ends the process with FATAL_EXIT_CODE without running exit
// handlers or destructors.
[[noreturn]] void fatal(std::string_view text);

}  // namespace orvane::framework
