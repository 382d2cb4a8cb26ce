/*
 * Builds the quoted diagnostic form of text. quoted_text decodes one UTF-8 character at a time
 * with next_character and passes each to append_character. Each byte of a sequence that cannot be
 * decoded is written as \x{hex}. quoted_path quotes the path's native bytes.
 */
#include "path_quote.h"

#include <unicode/uchar.h>

#include <cstdio>

#include "utf8_text.h"

namespace orvane {
namespace {

// Characters that do not show as themselves: controls, format characters, private use,
// unassigned code points, and every separator but the plain space.
bool shows(char32_t c) {
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_PRIVATE_USE_CHAR:
    case U_SURROGATE:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return false;
    case U_SPACE_SEPARATOR:
      return c == U' ';
    default:
      return true;
  }
}

bool combines(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND); }

void append_hex_escape(std::string& out, char kind, unsigned long value) {
  char text[16];
  std::snprintf(text, sizeof text, "\\%c{%lx}", kind, value);
  out += text;
}

void append_character(std::string& out, char32_t c, std::string_view bytes) {
  switch (c) {
    case U'\\': out += "\\\\"; return;
    case U'"': out += "\\\""; return;
    case U'\t': out += "\\t"; return;
    case U'\r': out += "\\r"; return;
    case U'\n': out += "\\n"; return;
    case U'\0': out += "\\0"; return;
    default: break;
  }
  if (!shows(c) || combines(c))
    append_hex_escape(out, 'u', c);
  else
    out += bytes;
}

}  // namespace

std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const auto c = next_character(text, pos);
    // bytes is exactly what next_character consumed, so a valid character is copied unchanged and
    // an invalid sequence is escaped byte by byte.
    const std::string_view bytes = text.substr(start, pos - start);
    if (c) {
      append_character(out, *c, bytes);
    } else {
      for (const char byte : bytes) append_hex_escape(out, 'x', static_cast<unsigned char>(byte));
    }
  }
  out += '"';
  return out;
}

std::string quoted_path(const std::filesystem::path& path) { return quoted_text(path.native()); }

}  // namespace orvane
