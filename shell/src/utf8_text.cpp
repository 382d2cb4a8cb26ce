/*
 * Provides UTF-8 helpers built on ICU's U8_NEXT. next_character decodes one character and advances
 * a position, and validation, lossy decoding, trimming and case-insensitive comparison all walk
 * text through it. An ill-formed sequence gives nothing but still moves the position past the
 * bytes U8_NEXT consumed, so every loop here makes progress.
 */
#include "utf8_text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace orvane {

std::optional<char32_t> next_character(std::string_view text, std::size_t& pos) {
  // A character takes at most four bytes, so a short window keeps the index in range.
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data() + pos);
  // Every caller here passes `pos` below text.size(), so the window holds 1 to 4 bytes.
  const auto window = static_cast<int32_t>(std::min<std::size_t>(text.size() - pos, 4));
  int32_t used = 0;
  UChar32 c = 0;
  U8_NEXT(bytes, used, window, c);
  pos += static_cast<std::size_t>(used);
  // U8_NEXT sets c negative for an ill-formed sequence; `pos` has already moved past it.
  if (c < 0) return std::nullopt;
  return static_cast<char32_t>(c);
}

bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (!next_character(text, pos)) return false;
  }
  return true;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
  std::string text;
  text.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t start = pos;
    // Each ill-formed piece becomes one U+FFFD. For example, bytes E2 82 41 give U+FFFD followed
    // by "A", because U8_NEXT consumes E2 82 and stops before 41.
    if (next_character(bytes, pos)) {
      text.append(bytes.substr(start, pos - start));
    } else {
      text += REPLACEMENT;
    }
  }
  return text;
}

namespace {

bool white_space_at(std::string_view text, std::size_t pos, std::size_t& next) {
  next = pos;
  // `next` ends past the character or ill-formed piece, even when the answer is false.
  const auto c = next_character(text, next);
  // This uses the Unicode White_Space property, so for example U+00A0 counts as space along with
  // ASCII blanks.
  return c && u_isUWhiteSpace(static_cast<UChar32>(*c));
}

// Start of the character or ill-formed byte that ends just before `end`.
std::size_t previous_start(std::string_view text, std::size_t end) {
  std::size_t start = end - 1;
  // Steps back over at most three continuation bytes (10xxxxxx), since a character takes at most
  // four bytes, and stops at the first other byte or at the start.
  for (std::size_t back = 1; back < 4 && start > 0; ++back) {
    if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) break;
    --start;
  }
  return start;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  std::size_t next = 0;
  while (begin < text.size() && white_space_at(text, begin, next)) begin = next;
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = previous_start(text, end);
    // The step back is confirmed by decoding forward: the piece must be white space and must end
    // exactly at `end`, otherwise stray continuation bytes could be taken for part of a space.
    if (!white_space_at(text, start, next) || next != end) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  std::size_t pa = 0;
  std::size_t pb = 0;
  while (pa < a.size() && pb < b.size()) {
    const std::size_t start_a = pa;
    const std::size_t start_b = pb;
    const auto ca = next_character(a, pa);
    const auto cb = next_character(b, pb);
    if (ca && cb) {
      // Simple case folding maps one code point to one, so for example "ß" does not equal "ss".
      if (u_foldCase(static_cast<UChar32>(*ca), U_FOLD_CASE_DEFAULT) !=
          u_foldCase(static_cast<UChar32>(*cb), U_FOLD_CASE_DEFAULT))
        return false;
    } else if (a.substr(start_a, pa - start_a) != b.substr(start_b, pb - start_b)) {
      return false;
    }
  }
  // Both strings must be used up, so "ab" against "abc" is false.
  return pa == a.size() && pb == b.size();
}

}  // namespace orvane
