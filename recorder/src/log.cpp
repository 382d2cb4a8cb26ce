#include "log.h"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace tallyrec {
namespace {

void write_line(int fd, std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // the console is gone: nothing else to do with the line
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

}  // namespace

void log_info(std::string_view line) { write_line(STDOUT_FILENO, line); }
void log_error(std::string_view line) { write_line(STDERR_FILENO, line); }

}  // namespace tallyrec
