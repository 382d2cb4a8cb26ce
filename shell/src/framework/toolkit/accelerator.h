// Keyboard accelerators of menu items, written as modifiers and one key joined by "+"
// ("Ctrl+Shift+Q", "CmdOrCtrl+F5"), read into the names the desktop's menus show them by.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/error.h"

namespace orvane::framework {

struct Accelerator {
  std::vector<std::string> modifiers;  // "Control", "Alt", "Shift", "Super", each at most once
  std::string key;                     // a key name: "q", "5", "F5", "Return", "plus", ...

  bool operator==(const Accelerator&) const = default;
};

// Modifier names are compared without regard to case: Ctrl, Control, CmdOrCtrl,
// CommandOrControl (all "Control"), Alt, Option ("Alt"), Shift, Super, Meta, Cmd, Command
// ("Super"). The key is one ASCII letter (named in lower case) or digit, or a named key:
// F1..F24, Enter, Return, Escape, Esc, Tab, Space, Backspace, Delete, Insert, Home, End,
// PageUp, PageDown, Up, Down, Left, Right, Plus. An error for anything else.
Result<Accelerator> parse_accelerator(std::string_view text);

}  // namespace orvane::framework
