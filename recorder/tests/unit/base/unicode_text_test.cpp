/*
 * Table-driven checks of two text helpers: is_valid_utf8 must accept well-formed UTF-8 and reject
 * stray continuation bytes, cut-off sequences, overlong forms, surrogates, code points above
 * U+10FFFF and lone Latin-1 bytes. trim_white_space must strip Unicode white space from both ends,
 * keep inner spaces and U+FEFF, and turn all-space input into an empty string.
 */
#include "base/unicode_text.h"

#include <gtest/gtest.h>

namespace tallyrec {
namespace {

TEST(UnicodeText, ValidatesUtf8) {
  struct Case { const char* name; std::string text; bool valid; };
  const Case cases[] = {
      {"ascii", "bom dia", true},
      {"two-byte letters", "ação", true},
      {"four-byte emoji", "\xF0\x9F\x8E\xA4", true},
      {"lone continuation byte", "a\x80", false},
      {"truncated sequence", "\xC3", false},
      {"overlong slash", "\xC0\xAF", false},
      {"overlong three-byte", "\xE0\x80\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"latin-1 byte", "caf\xE9", false},
  };
  // Each case is checked on its own and tagged with its name, so one failure names its input and
  // the remaining cases still run.
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.name;
}

TEST(UnicodeText, TrimsEveryWhiteSpaceCharacterAtBothEnds) {
  struct Case { std::string input; std::string expected; };
  const Case cases[] = {
      {"  dois  ", "dois"},
      {"\t\n\v\f\r tok \r\n", "tok"},
      {"\xC2\xA0tok\xE2\x80\x83", "tok"},            // U+00A0 and U+2003
      {"\xE3\x80\x80" "a b\xE2\x80\xA8", "a b"},      // U+3000 and U+2028
      {"\xC2\x85x\xE2\x80\xAF", "x"},                // U+0085 and U+202F
      {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},            // U+FEFF is not white space
      {"   ", ""},
      {"", ""},
      {"ç ã", "ç ã"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace tallyrec
