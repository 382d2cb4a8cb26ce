/*
 * Table-driven checks of parse_accelerator, which reads accelerator text into a list of modifier
 * names and one key name and gives an empty result for text it cannot name.
 */
#include "framework/toolkit/accelerator.h"

#include <gtest/gtest.h>

namespace orvane::framework {
namespace {

TEST(ParseAccelerator, ReadsModifiersAndOneKey) {
  struct Case {
    const char* text;
    Accelerator accelerator;
  };
  // Modifiers come out under one spelling each (Ctrl and CmdOrCtrl as Control, Meta as Super) in
  // written order; keys come out as lowercase letters, digits or names such as Page_Down, plus and
  // Escape.
  const Case cases[] = {
      {"Q", {{}, "q"}},
      {"Ctrl+Q", {{"Control"}, "q"}},
      {"CmdOrCtrl+Shift+s", {{"Control", "Shift"}, "s"}},
      {"alt+F4", {{"Alt"}, "F4"}},
      {"Super+f24", {{"Super"}, "F24"}},
      {"Shift+PageDown", {{"Shift"}, "Page_Down"}},
      {"Control+Plus", {{"Control"}, "plus"}},
      {"Ctrl+5", {{"Control"}, "5"}},
      {"Meta+Esc", {{"Super"}, "Escape"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_accelerator(c.text), c.accelerator) << c.text;
  }
}

TEST(ParseAccelerator, RefusesWhatItCannotName) {
  for (const char* text : {"", "Ctrl+", "+Q", "Ctrl+Ctrl+Q", "Hyper+Q", "Ctrl+F0", "Ctrl+F25", "Ctrl+F05", "Ctrl+é",
                           "Ctrl+QQ", "Ctrl++", "Ctrl Q"}) {
    EXPECT_FALSE(parse_accelerator(text)) << text;
  }
}

}  // namespace
}  // namespace orvane::framework
