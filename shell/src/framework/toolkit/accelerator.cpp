/*
 * Parses accelerator text such as "Ctrl+Shift+Q" into canonical modifier names and a key name.
 * parse_accelerator takes the key from after the last "+". It resolves each earlier "+"-separated
 * part through the MODIFIERS table, ignoring case, and refuses unknown or repeated modifiers. It
 * then gives the key to key_name, which tries a single letter or digit, then NAMED_KEYS, then F1
 * to F24.
 */
#include "framework/toolkit/accelerator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <utility>

namespace orvane::framework {
namespace {

// Compares ASCII letters without regard to case; the cast to unsigned char keeps tolower defined
// for bytes above 127.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Several spellings map to one canonical name, and the repeat check compares canonical names, so
// "Ctrl+Control+Q" is refused as a repeated modifier.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> MODIFIERS = {{
    {"ctrl", "Control"}, {"control", "Control"}, {"cmdorctrl", "Control"}, {"commandorcontrol", "Control"},
    {"alt", "Alt"}, {"option", "Alt"}, {"shift", "Shift"}, {"super", "Super"}, {"meta", "Super"},
    {"cmd", "Super"}, {"command", "Super"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 18> NAMED_KEYS = {{
    {"enter", "Return"}, {"return", "Return"}, {"escape", "Escape"}, {"esc", "Escape"}, {"tab", "Tab"},
    {"space", "space"}, {"backspace", "BackSpace"}, {"delete", "Delete"}, {"insert", "Insert"},
    {"home", "Home"}, {"end", "End"}, {"pageup", "Page_Up"}, {"pagedown", "Page_Down"}, {"up", "Up"},
    {"down", "Down"}, {"left", "Left"}, {"right", "Right"}, {"plus", "plus"},
}};

template <std::size_t N>
std::optional<std::string_view> lookup(const std::array<std::pair<std::string_view, std::string_view>, N>& table,
                                       std::string_view name) {
  for (const auto& [written, meant] : table) {
    if (same_name(written, name)) return meant;
  }
  return std::nullopt;
}

std::optional<std::string> function_key(std::string_view name) {
  if (name.size() < 2 || name.size() > 3 || (name[0] != 'F' && name[0] != 'f')) return std::nullopt;
  int number = 0;
  for (char digit : name.substr(1)) {
    if (!std::isdigit(static_cast<unsigned char>(digit))) return std::nullopt;
    number = number * 10 + (digit - '0');
  }
  // A leading zero is refused, so each key has only one spelling. "F07" stops here, "f12" gives 12
  // and yields "F12", and "F25" is out of range.
  if (name[1] == '0' || number < 1 || number > 24) return std::nullopt;
  std::string key = std::to_string(number);
  key.insert(key.begin(), 'F');  // not "F" + ...: g++ 12 at -O2 warns falsely of an overlap there
  return key;
}

std::optional<std::string> key_name(std::string_view name) {
  // A lone letter or digit is the key itself, with letters lowered: "Q" yields "q".
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
    return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(name[0]))));
  }
  if (std::optional<std::string_view> named = lookup(NAMED_KEYS, name)) return std::string(*named);
  return function_key(name);
}

}  // namespace

Result<Accelerator> parse_accelerator(std::string_view text) {
  const auto refuse = [&](const std::string& why) {
    return fail("the accelerator \"" + std::string(text) + "\" " + why);
  };
  // The key follows the last "+".
  const std::size_t split = text.rfind('+');
  // Because the key always follows the last "+", a plus key must be written "Plus". In "Ctrl++",
  // the empty part before the final "+" matches no modifier, so the text is refused.
  const std::string_view key_text = split == std::string_view::npos ? text : text.substr(split + 1);

  Accelerator accelerator;
  if (split != std::string_view::npos) {
    // Walks the text before the key one part at a time; an empty part, as in "+Q", matches no
    // modifier and is refused.
    for (std::string_view rest = text.substr(0, split);;) {
      const std::size_t plus = rest.find('+');
      const std::string_view name = rest.substr(0, plus);
      const std::optional<std::string_view> modifier = lookup(MODIFIERS, name);
      if (!modifier) return refuse("has an unknown modifier \"" + std::string(name) + "\"");
      if (std::ranges::find(accelerator.modifiers, *modifier) != accelerator.modifiers.end()) {
        return refuse("repeats a modifier");
      }
      accelerator.modifiers.emplace_back(*modifier);
      if (plus == std::string_view::npos) break;
      rest.remove_prefix(plus + 1);
    }
  }
  std::optional<std::string> key = key_name(key_text);
  if (!key) return refuse("has no key it can name");
  accelerator.key = std::move(*key);
  return accelerator;
}

}  // namespace orvane::framework
