#include "framework/commands/page_menu.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace orvane::framework {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = g_ascii_tolower(c);
  return out;
}

std::optional<std::string_view> gtk_modifier(std::string_view name) {
  std::string key = lower(name);
  if (key == "ctrl" || key == "control" || key == "cmdorctrl" || key == "commandorcontrol") return "<Control>";
  if (key == "shift") return "<Shift>";
  if (key == "alt" || key == "option") return "<Alt>";
  if (key == "super" || key == "meta" || key == "cmd" || key == "command") return "<Super>";
  return std::nullopt;
}

}  // namespace

std::shared_ptr<MenuNode> MenuNode::find(std::string_view wanted) const {
  for (const auto& child : children) {
    if (child->id == wanted) return child;
    if (auto below = child->find(wanted)) return below;
  }
  return nullptr;
}

bool MenuNode::holds(const MenuNode* node) const {
  return node == this || std::any_of(children.begin(), children.end(),
                                     [node](const auto& child) { return child->holds(node); });
}

Result<std::string> gtk_accelerator(std::string_view accelerator) {
  std::string gtk;
  std::string_view rest = accelerator;
  for (size_t plus = rest.find('+'); plus != std::string_view::npos && plus + 1 < rest.size(); plus = rest.find('+')) {
    auto modifier = gtk_modifier(rest.substr(0, plus));
    if (!modifier) return std::unexpected(Error{"unknown modifier in accelerator " + std::string(accelerator)});
    gtk += *modifier;
    rest.remove_prefix(plus + 1);
  }
  gtk += rest.size() == 1 ? lower(rest) : std::string(rest);
  guint key = 0;
  GdkModifierType modifiers{};
  gtk_accelerator_parse(gtk.c_str(), &key, &modifiers);
  if (key == 0) return std::unexpected(Error{"invalid accelerator " + std::string(accelerator)});
  return gtk;
}

}  // namespace orvane::framework
