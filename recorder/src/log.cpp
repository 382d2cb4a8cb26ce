#include "log.h"

#include <string>
#include <unistd.h>

#include "base/unique_fd.h"

namespace tallyrec {
namespace {

void write_line(int fd, std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  (void)write_fully(fd, text.data(), text.size());  // the console is gone: nothing else to do
}

}  // namespace

void log_info(std::string_view line) { write_line(STDOUT_FILENO, line); }
void log_error(std::string_view line) { write_line(STDERR_FILENO, line); }

}  // namespace tallyrec
