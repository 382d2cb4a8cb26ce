// Glob patterns of window and web-view labels: "*" any run of characters, "?" one character,
// "[...]" one of a set (with ranges and "!" for the complement), "\" quotes the next character.
#pragma once

#include <string_view>

namespace orvane::framework {

bool glob_matches(std::string_view pattern, std::string_view text);

}  // namespace orvane::framework
