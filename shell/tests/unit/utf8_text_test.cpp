/*
 * Tests decode_utf8_lossy: well-formed UTF-8, NUL included, passes through unchanged, and each
 * maximal ill-formed part becomes one replacement character R.
 */
#include "utf8_text.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(DecodeUtf8Lossy, KeepsWellFormedTextAndReplacesEachMaximalIllFormedPart) {
  const std::string R = "\xEF\xBF\xBD";
  struct Case {
    std::string bytes, text;
  };
  // A valid but cut-short start such as F0 9F 98 is one part, so it gives one R. C0 can start no
  // sequence, so C0 and AF are replaced one by one. The byte after ED must be below A0, so ED, A0
  // and 80 each count alone.
  const Case cases[] = {
      {"HTTP/1.1 200 OK", "HTTP/1.1 200 OK"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"n\xC3\xA3o \xE2\x82\xAC \xF0\x9F\x98\x80", "n\xC3\xA3o \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\xFF", R},
      {"a\x80z", "a" + R + "z"},
      {"\xC0\xAF", R + R},                          // overlong
      {"\xED\xA0\x80", R + R + R},                  // surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},          // beyond U+10FFFF
      {"\xF0\x9F\x98" "A", R + "A"},                // cut short, then ASCII
      {"\xE2\x82", R},                              // cut short at the end
      {"\xE2\x28\xA1", R + "(" + R},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_utf8_lossy(c.bytes), c.text) << testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace orvane
