// A fatal error of the layer: its text goes to standard error as one line and the process
// ends at once with exit code 101, the code of a failed start.
#pragma once

#include <string_view>

namespace orvane::framework {

inline constexpr int FATAL_EXIT_CODE = 101;

[[noreturn]] void fatal(std::string_view text);

}  // namespace orvane::framework
