/*
 * Writes standard-error lines with raw write, and ends the process on a fatal error after writing.
 */
#include "framework/log.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace orvane::framework {

void log_error(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
    // A write interrupted by a signal is retried, and a short write continues with what is left.
    if (written < 0 && errno == EINTR) continue;
    // Any other failure gives up silently, because there is nowhere left to report it.
    if (written <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

void fatal(std::string_view text) {
  log_error(text);
  std::_Exit(FATAL_EXIT_CODE);
}

}  // namespace orvane::framework
