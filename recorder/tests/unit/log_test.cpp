#include "log.h"

#include <gtest/gtest.h>

#include <string>

namespace tallyrec {
namespace {

TEST(LogTest, ControlCharactersAreEscapedSoThatALineStaysOneLine) {
  const struct {
    std::string raw;
    std::string written;
  } cases[] = {
      {"garbage error\n[tallyrec] fake line", "garbage error\\n[tallyrec] fake line"},
      {"a\r\nb\tc", "a\\r\\nb\\tc"},
      {std::string("nul\0bell\a", 9), "nul\\x00bell\\x07"},
      {"\x1b[31mred\x1b[0m\x7f", "\\x1b[31mred\\x1b[0m\\x7f"},
      {"next line \xc2\x85 and \xc2\x9f", "next line \\u0085 and \\u009f"},
      {"line\xe2\x80\xa8separator\xe2\x80\xa9paragraph", "line\\u2028separator\\u2029paragraph"},
      // other characters of that block, and a separator cut short, stay
      {"dash \xe2\x80\x94 cut \xe2\x80", "dash \xe2\x80\x94 cut \xe2\x80"},
      // printable text, accents and a no-break space (U+00A0) are left as they are
      {"Pasta de dados insegura: /tmp/a b", "Pasta de dados insegura: /tmp/a b"},
      {"reuni\xc3\xa3o\xc2\xa0ok \\n", "reuni\xc3\xa3o\xc2\xa0ok \\n"},
      {"cut \xc2", "cut \xc2"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_control_characters(c.raw), c.written) << c.written;
}

}  // namespace
}  // namespace tallyrec
