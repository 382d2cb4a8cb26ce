/*
 * Validates UTF-8 and trims White_Space characters one decoded character at a time. `decode_at`
 * checks a single sequence: its lead byte, its continuation bytes, overlong forms, surrogates and
 * the upper limit. `is_valid_utf8` steps through the text with it. `trim_white_space` moves in
 * from the front, and from the back using `previous_start`, stopping at the first character that
 * is not white space or does not decode.
 */
#include "base/unicode_text.h"

#include <cstdint>
#include <optional>

namespace tallyrec {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Length of the UTF-8 sequence that starts with `lead`, or 0 for a byte that cannot start one.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  // Leads C0 and C1 can only begin overlong two-byte forms, and leads from F5 up would exceed
  // U+10FFFF, so they give 0.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Decodes the character at `pos`; nothing when the sequence there is malformed.
std::optional<char32_t> decode_at(std::string_view text, std::size_t pos, std::size_t& length) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  length = sequence_length(lead);
  if (length == 0 || pos + length > text.size()) return std::nullopt;
  if (length == 1) return lead;
  // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four. For
  // example, C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
  char32_t c = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (next & 0x3F);
  }
  // Two-byte overlongs were already excluded by the lead range.
  const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
  if (overlong || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return std::nullopt;
  return c;
}

// Start of the character that ends just before `end` (text is valid UTF-8).
std::size_t previous_start(std::string_view text, std::size_t end) {
  // `end` must be above 0; this steps back over continuation bytes (10xxxxxx) to the lead.
  std::size_t start = end - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return start;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t length = 0;
    if (!decode_at(text, pos, length)) return false;
    pos += length;
  }
  return true;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t length = 0;
    auto c = decode_at(text, begin, length);
    if (!c || !is_white_space(*c)) break;
    begin += length;
  }
  std::size_t end = text.size();
  // Stopping at `begin` keeps the two scans from crossing, so all-white-space text trims to empty.
  while (end > begin) {
    const std::size_t start = previous_start(text, end);
    std::size_t length = 0;
    auto c = decode_at(text, start, length);
    if (!c || !is_white_space(*c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace tallyrec
