#include "path_quote.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using namespace std::string_literals;

TEST(PathQuote, EscapesWhatWouldNotShowAsItself) {
  const std::pair<std::string, std::string> cases[] = {
      {"/opt/orvane/extra", R"("/opt/orvane/extra")"},
      {"a\\b\"c'd e", R"("a\\b\"c'd e")"},
      {"t\tr\rn\nz\0."s, R"("t\tr\rn\nz\0.")"},
      {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
      {"\u00e9\u65e5\U0001F600", "\"\u00e9\u65e5\U0001F600\""},   // shown as they are
      {"e\u0301\u200d", R"("e\u{301}\u{200d}")"},                 // combining marks
      {"\u00a0\u200b\u2028\u00ad\ue000\U000E0001", R"("\u{a0}\u{200b}\u{2028}\u{ad}\u{e000}\u{e0001}")"},
      {"\u0378", R"("\u{378}")"},                                  // unassigned
      {"a\xff" "b", R"("a\x{ff}b")"},
      {"\xe2\x82" "A", R"("\x{e2}\x{82}A")"},                      // cut sequence
      {"\xed\xa0\x80", R"("\x{ed}\x{a0}\x{80}")"},                 // encoded surrogate
      {"\xc0\xaf\xf4\x90\x80\x80", R"("\x{c0}\x{af}\x{f4}\x{90}\x{80}\x{80}")"},  // overlong, too high
      {"", R"("")"},
  };
  // Single quotes, spaces and well-formed letters from other scripts must come back unchanged, as
  // the second and fifth cases show.
  for (const auto& [path, quoted] : cases) EXPECT_EQ(quoted_path(path), quoted) << quoted;
}

}  // namespace
}  // namespace orvane
