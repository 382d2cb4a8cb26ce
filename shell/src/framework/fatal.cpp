/*
 * Writes a fatal error line to standard error and ends the process.
 */
#include "framework/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace orvane::framework {

void fatal(std::string_view text) {
  std::string line(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  // std::_Exit does not flush streams, so the line must be flushed before it.
  std::fflush(stderr);
  std::_Exit(FATAL_EXIT_CODE);
}

}  // namespace orvane::framework
