// The recorder's console lines: one event per line, written whole with a single write so
// that lines from different threads never interleave. Informational lines go to standard
// output, failures to standard error. Never pass a token, key or other secret.
#pragma once

#include <string_view>

namespace tallyrec {

void log_info(std::string_view line);
void log_error(std::string_view line);

}  // namespace tallyrec
