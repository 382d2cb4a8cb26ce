/*
 * Console lines of the recorder: escape_control_characters rewrites each C0, DEL, C1, U+2028 and
 * U+2029 sequence as a printable escape. write_line then appends the newline and hands the whole
 * line to write_fully in one call, to standard output for log_info and standard error for
 * log_error.
 */
#include "log.h"

#include <unistd.h>

#include "base/unique_fd.h"

namespace tallyrec {
namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";

// High nibble first: byte 0x1B gives "1b".
void append_hex_byte(std::string& text, unsigned char byte) {
  text.push_back(HEX_DIGITS[byte >> 4]);
  text.push_back(HEX_DIGITS[byte & 0x0F]);
}

void append_escaped_byte(std::string& text, unsigned char byte) {
  switch (byte) {
    case '\n': text += "\\n"; return;
    case '\r': text += "\\r"; return;
    case '\t': text += "\\t"; return;
    default:
      text += "\\x";
      append_hex_byte(text, byte);
  }
}

// U+2028 and U+2029 (E2 80 A8, E2 80 A9) end a line in many viewers and in JavaScript.
bool is_line_or_paragraph_separator(std::string_view line, std::size_t at) {
  // The bound is checked first, so a three-byte separator cut short at the end of the line is left
  // as plain bytes.
  return at + 2 < line.size() && static_cast<unsigned char>(line[at]) == 0xE2 &&
         static_cast<unsigned char>(line[at + 1]) == 0x80 &&
         (static_cast<unsigned char>(line[at + 2]) == 0xA8 || static_cast<unsigned char>(line[at + 2]) == 0xA9);
}

void write_line(int fd, std::string_view line) {
  std::string text = escape_control_characters(line);
  text.push_back('\n');
  (void)write_fully(fd, text.data(), text.size());  // the console is gone: nothing else to do
}

}  // namespace

std::string escape_control_characters(std::string_view line) {
  std::string text;
  text.reserve(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    // 0 past the end lies outside 0x80..0x9F, so a trailing 0xC2 is copied unchanged.
    const auto next = i + 1 < line.size() ? static_cast<unsigned char>(line[i + 1]) : 0;
    if (byte < 0x20 || byte == 0x7F) {
      append_escaped_byte(text, byte);
    } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {  // U+0080 to U+009F
      text += "\\u00";
      append_hex_byte(text, next);
      ++i;
    } else if (is_line_or_paragraph_separator(line, i)) {  // U+2028, U+2029
      text += static_cast<unsigned char>(line[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      text.push_back(static_cast<char>(byte));
    }
  }
  return text;
}

void log_info(std::string_view line) { write_line(STDOUT_FILENO, line); }
void log_error(std::string_view line) { write_line(STDERR_FILENO, line); }

}  // namespace tallyrec
