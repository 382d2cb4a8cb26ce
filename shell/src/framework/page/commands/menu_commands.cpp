// Commands of the menus module: pages build menu trees by resource id, read and change their
// items, show them as pop-ups or as a window's menu bar (drawn again after every change).
#include <limits>

#include "framework/page/channel_hub.h"
#include "framework/page/commands/command_table.h"
#include "framework/page/commands/menu_render.h"
#include "framework/page/commands/page_menu.h"
#include "framework/page/commands/page_tray.h"
#include "framework/toolkit/accelerator.h"

namespace orvane::framework {
namespace {

using Node = std::shared_ptr<MenuNode>;

// KINDS is used both ways: create maps a page's kind name to a MenuKind, and describe maps a
// node's kind back to its name.
struct KindName {
  std::string_view name;
  MenuKind kind;
};
constexpr KindName KINDS[] = {{"Menu", MenuKind::Menu},   {"Submenu", MenuKind::Submenu},
                              {"MenuItem", MenuKind::Item}, {"Check", MenuKind::Check},
                              {"Predefined", MenuKind::Predefined}};

struct ActionName {
  std::string_view name;
  EditAction action;
};
// These are the only predefined items a page can ask for. Any other action name fails create with
// "unknown predefined item".
constexpr ActionName ACTIONS[] = {{"cut", EditAction::Cut}, {"copy", EditAction::Copy},
                                  {"paste", EditAction::Paste}, {"select_all", EditAction::SelectAll}};

// Any resource id in the uint32 range is accepted here. The resource table then checks that the id
// holds a MenuNode, so an image id fails at that step.
Result<Node> node_argument(PageCall& call, const Json& args, std::string_view name) {
  auto rid = integer_argument(args, name, 0, std::numeric_limits<uint32_t>::max());
  if (!rid) return std::unexpected(rid.error());
  return call.page.resources().get<MenuNode>(*rid, "menu or menu item");
}

// has_children follows the node's kind, not its current child count, because create asks it of a
// node that has no children yet. A menu or submenu with no items therefore still passes.
Result<Node> menu_argument(PageCall& call, const Json& args) {
  auto node = node_argument(call, args, "rid");
  if (node && !(*node)->has_children()) return std::unexpected(Error{"the resource is not a menu or submenu"});
  return node;
}

// A kind missing from KINDS would leave "kind" as an empty string. The answer always carries rid,
// id, kind and text.
Json describe(const MenuNode& node) {
  std::string_view kind;
  for (const KindName& entry : KINDS) {
    if (entry.kind == node.kind) kind = entry.name;
  }
  return {{"rid", node.rid}, {"id", node.id}, {"kind", kind}, {"text", node.text}};
}

// The nodes named by "items" (resource ids); put_items judges whether they may go in.
Result<std::vector<Node>> items_argument(PageCall& call, const Json& args) {
  // Each element is wrapped as {"rid": element} so it goes through the same range and type checks
  // as a single rid. The first bad element fails the whole call, and no node is placed.
  const Json* items = optional_argument(args, "items");
  if (!items || !items->is_array()) return std::unexpected(Error{"argument items must be an array of resource ids"});
  std::vector<Node> nodes;
  for (const Json& rid : *items) {
    auto node = node_argument(call, Json{{"rid", rid}}, "rid");
    if (!node) return std::unexpected(node.error());
    nodes.push_back(*node);
  }
  return nodes;
}

// Shown menus follow every change of their page menus.
Result<Json> changed(PageCall& call, Json result = nullptr) {
  // Every page's menu bar is rebuilt, along with the calling page's tray menus, so a change to a
  // node that several bars share shows everywhere. The result is passed through, null by default.
  refresh_menu_bars(call.hub.pages());
  refresh_tray_menus(call.page);
  return result;
}

// Fields are applied in order, and the function stops at the first bad one. Fields set before the
// error stay set on the node. Absent or null fields are skipped without error.
Result<void> read_options(MenuNode& node, const Json& args) {
  if (const Json* id = optional_argument(args, "id")) {
    if (!id->is_string()) return std::unexpected(Error{"argument id must be a string"});
    node.id = id->get<std::string>();
  }
  if (const Json* text = optional_argument(args, "text")) {
    if (!text->is_string()) return std::unexpected(Error{"argument text must be a string"});
    node.text = text->get<std::string>();
  }
  if (optional_argument(args, "enabled")) {
    auto enabled = bool_argument(args, "enabled");
    if (!enabled) return std::unexpected(enabled.error());
    node.enabled = *enabled;
  }
  if (optional_argument(args, "checked")) {
    auto checked = bool_argument(args, "checked");
    if (!checked) return std::unexpected(checked.error());
    node.checked = *checked;
  }
  if (optional_argument(args, "accelerator")) {
    auto text = string_argument(args, "accelerator");
    if (!text) return std::unexpected(text.error());
    // The accelerator is parsed only to validate it; the node keeps the page's text, and
    // menu_render parses it again when drawing.
    if (auto parsed = parse_accelerator(*text); !parsed) return std::unexpected(parsed.error());
    node.accelerator = *text;
  }
  return {};
}

Result<EditAction> action_argument(const Json& args) {
  auto name = string_argument(args, "action");
  if (!name) return std::unexpected(name.error());
  for (const ActionName& entry : ACTIONS) {
    if (entry.name == *name) return entry.action;
  }
  return std::unexpected(Error{"unknown predefined item " + *name});
}

// All checks (kind, options, action, items) run before the node is added to the resource table, so
// a failed create leaves no resource behind.
Result<Json> create(PageCall& call, const Json& args) {
  auto kind = string_argument(args, "kind");
  if (!kind) return std::unexpected(kind.error());
  auto node = std::make_shared<MenuNode>();
  const KindName* known = nullptr;
  for (const KindName& entry : KINDS) {
    if (entry.name == *kind) known = &entry;
  }
  if (!known) return std::unexpected(Error{"unknown menu kind " + *kind});
  node->kind = known->kind;
  if (auto read = read_options(*node, args); !read) return std::unexpected(read.error());
  // Only Predefined nodes read "action". For other kinds an "action" argument is ignored.
  if (node->kind == MenuKind::Predefined) {
    auto action = action_argument(args);
    if (!action) return std::unexpected(action.error());
    node->action = *action;
  }
  if (optional_argument(args, "items")) {
    // For example, {"kind":"MenuItem","items":[3]} fails here because a plain item cannot hold
    // children.
    if (!node->has_children()) return std::unexpected(Error{"only menus and submenus hold items"});
    auto items = items_argument(call, args);
    if (!items) return std::unexpected(items.error());
    if (auto put = put_items(*node, 0, *items); !put) return std::unexpected(put.error());
  }
  node->rid = call.page.resources().add(node);
  // A node created without an id gets its resource id as text. For example, rid 7 becomes id "7",
  // which is what menu events report.
  if (node->id.empty()) node->id = std::to_string(node->rid);
  return node->rid;
}

// Puts the nodes of "items" into the menu at `position` (clamped to its end).
Result<Json> put(PageCall& call, const Json& args, size_t position) {
  auto menu = menu_argument(call, args);
  if (!menu) return std::unexpected(menu.error());
  auto items = items_argument(call, args);
  if (!items) return std::unexpected(items.error());
  if (auto put = put_items(**menu, position, *items); !put) return std::unexpected(put.error());
  return changed(call);
}

// SIZE_MAX is clamped by put_items to the menu's end, which turns put into an append.
Result<Json> append(PageCall& call, const Json& args) { return put(call, args, std::numeric_limits<size_t>::max()); }
Result<Json> prepend(PageCall& call, const Json& args) { return put(call, args, 0); }

Result<Json> insert(PageCall& call, const Json& args) {
  // The position is read as a 0 to INT32_MAX integer. A value beyond the current count lands at
  // the end, as put clamps it.
  auto position = integer_argument(args, "position", 0, std::numeric_limits<int32_t>::max());
  if (!position) return std::unexpected(position.error());
  return put(call, args, static_cast<size_t>(*position));
}

Result<Json> remove(PageCall& call, const Json& args) {
  auto menu = menu_argument(call, args);
  if (!menu) return std::unexpected(menu.error());
  auto item = node_argument(call, args, "item");
  if (!item) return std::unexpected(item.error());
  const auto& children = (*menu)->children;
  // The item is found by pointer identity with the resource's node, and only its first occurrence
  // in the menu is taken.
  auto found = std::find(children.begin(), children.end(), *item);
  if (found == children.end()) return std::unexpected(Error{"the item is not in the menu"});
  take_item(**menu, static_cast<size_t>(found - children.begin()));
  return changed(call);
}

Result<Json> remove_at(PageCall& call, const Json& args) {
  auto menu = menu_argument(call, args);
  if (!menu) return std::unexpected(menu.error());
  auto position = integer_argument(args, "position", 0, std::numeric_limits<int32_t>::max());
  if (!position) return std::unexpected(position.error());
  // A position past the end answers null, not an error, and since nothing changed the bars are not
  // redrawn.
  if (static_cast<size_t>(*position) >= (*menu)->children.size()) return Json(nullptr);
  Node removed = take_item(**menu, static_cast<size_t>(*position));
  // The answer describes the node that was taken out. The node itself stays in the resource table
  // and can be placed again.
  return changed(call, describe(*removed));
}

Result<Json> items(PageCall& call, const Json& args) {
  auto menu = menu_argument(call, args);
  if (!menu) return std::unexpected(menu.error());
  Json list = Json::array();
  for (const Node& child : (*menu)->children) list.push_back(describe(*child));
  return list;
}

Result<Json> get(PageCall& call, const Json& args) {
  auto menu = menu_argument(call, args);
  if (!menu) return std::unexpected(menu.error());
  auto id = string_argument(args, "id");
  if (!id) return std::unexpected(id.error());
  // The search goes through MenuNode::find with the page's id string, not the resource id. If
  // nothing matches, the answer is null.
  Node found = (*menu)->find(*id);
  return found ? describe(*found) : Json(nullptr);
}

Result<Json> popup(PageCall& call, const Json& args) {
  auto menu = menu_argument(call, args);
  if (!menu) return std::unexpected(menu.error());
  // target_page chooses which page's web view the pop-up attaches to. The calling page stays the
  // owner, so item activations reach the caller's listeners.
  auto window = target_page(call, args);
  if (!window) return std::unexpected(window.error());
  popup_menu(**menu, call.page, **window);
  return nullptr;
}

// A menu with the page-editing items: cut, copy, paste and select all.
Result<Json> create_default(PageCall& call, const Json&) {
  // Builds a Menu that holds one Submenu of four Predefined items with fixed labels. Activating
  // them runs the web view's editing commands, not page events.
  auto edit = std::make_shared<MenuNode>();
  edit->kind = MenuKind::Submenu;
  edit->text = "Editar";
  const std::pair<EditAction, const char*> actions[] = {{EditAction::Cut, "Recortar"}, {EditAction::Copy, "Copiar"},
                                                        {EditAction::Paste, "Colar"},
                                                        {EditAction::SelectAll, "Selecionar tudo"}};
  std::vector<Node> items;
  for (const auto& [action, text] : actions) {
    auto item = std::make_shared<MenuNode>();
    item->kind = MenuKind::Predefined;
    item->action = action;
    item->text = text;
    // Each item is registered as a resource and given its resource id as its id, as create does
    // when no id is passed.
    item->rid = call.page.resources().add(item);
    item->id = std::to_string(item->rid);
    items.push_back(item);
  }
  auto menu = std::make_shared<MenuNode>();
  menu->kind = MenuKind::Menu;
  // Fresh nodes two levels deep: neither put can be refused.
  (void)put_items(*edit, 0, items);
  (void)put_items(*menu, 0, {edit});
  // The submenu and the menu are registered after they have been linked, so the page can address
  // each of them by its own rid.
  edit->rid = call.page.resources().add(edit);
  edit->id = std::to_string(edit->rid);
  menu->rid = call.page.resources().add(menu);
  menu->id = std::to_string(menu->rid);
  return menu->rid;
}

Result<Json> set_as_window_menu(PageCall& call, const Json& args) {
  auto menu = menu_argument(call, args);
  if (!menu) return std::unexpected(menu.error());
  auto window = target_page(call, args);
  if (!window) return std::unexpected(window.error());
  // The calling page becomes the bar's owner. Its listeners receive the bar's menu events even
  // when the bar is shown in another page's window.
  if (auto set = set_menu_bar(**window, *menu, call.page); !set) return std::unexpected(set.error());
  return changed(call);
}

// GTK has no menu of the application apart from its windows: every window shows it.
Result<Json> set_as_app_menu(PageCall& call, const Json& args) {
  auto menu = menu_argument(call, args);
  if (!menu) return std::unexpected(menu.error());
  for (const auto& page : call.hub.pages()) {
    // Every page of the hub gets the same menu with the caller as owner. The first page that
    // refuses ends the call with its error.
    if (auto set = set_menu_bar(*page, *menu, call.page); !set) return std::unexpected(set.error());
  }
  return changed(call);
}

// Reads a node's field, or changes it through read_options.
template <class Read>
Result<Json> read_item(PageCall& call, const Json& args, Read read) {
  // read_item accepts any menu node, item or menu alike, since it reads only fields every node
  // has.
  auto node = node_argument(call, args, "rid");
  if (!node) return std::unexpected(node.error());
  return Json(read(**node));
}

// Changes the field `field` of the item "rid" to args[field], read as read_options reads it.
Result<Json> change_item(PageCall& call, const Json& args, const char* field) {
  auto node = node_argument(call, args, "rid");
  if (!node) return std::unexpected(node.error());
  // This presence check is needed because read_options skips absent fields silently, which would
  // otherwise turn a call without the value into a quiet no-op.
  const Json* value = optional_argument(args, field);
  if (!value) return std::unexpected(Error{"missing argument " + std::string(field)});
  // The single field is rewrapped alone so that read_options changes only that field and applies
  // its usual type check to it.
  if (auto read = read_options(**node, Json{{field, *value}}); !read) return std::unexpected(read.error());
  return changed(call);
}

Result<Json> text(PageCall& call, const Json& args) {
  return read_item(call, args, [](const MenuNode& node) { return node.text; });
}
Result<Json> set_text(PageCall& call, const Json& args) { return change_item(call, args, "text"); }
Result<Json> is_enabled(PageCall& call, const Json& args) {
  return read_item(call, args, [](const MenuNode& node) { return node.enabled; });
}
Result<Json> set_enabled(PageCall& call, const Json& args) { return change_item(call, args, "enabled"); }
// A null or missing accelerator takes the item's accelerator away.
Result<Json> set_accelerator(PageCall& call, const Json& args) {
  // An explicit null counts as absent in optional_argument, so it also falls through to the reset
  // below.
  if (optional_argument(args, "accelerator")) return change_item(call, args, "accelerator");
  auto node = node_argument(call, args, "rid");
  if (!node) return std::unexpected(node.error());
  (*node)->accelerator.reset();
  return changed(call);
}

// Only Check nodes pass, so is_checked and set_checked fail on plain items even though the node
// has a checked field.
Result<Node> check_item(PageCall& call, const Json& args) {
  auto node = node_argument(call, args, "rid");
  if (node && (*node)->kind != MenuKind::Check) return std::unexpected(Error{"the item is not a check item"});
  return node;
}

Result<Json> is_checked(PageCall& call, const Json& args) {
  auto node = check_item(call, args);
  if (!node) return std::unexpected(node.error());
  return (*node)->checked;
}

Result<Json> set_checked(PageCall& call, const Json& args) {
  // The kind is checked first, so set_checked on a plain item fails before change_item reads
  // "checked".
  if (auto node = check_item(call, args); !node) return std::unexpected(node.error());
  return change_item(call, args, "checked");
}

Result<Json> set_icon(PageCall& call, const Json& args) {
  auto node = node_argument(call, args, "rid");
  if (!node) return std::unexpected(node.error());
  // A missing or null icon clears the icon. Otherwise the value must be the rid of an image
  // resource, which the node then shares.
  const Json* icon = optional_argument(args, "icon");
  if (!icon) {
    (*node)->icon.reset();
    return changed(call);
  }
  auto rid = integer_argument(args, "icon", 0, std::numeric_limits<uint32_t>::max());
  if (!rid) return std::unexpected(rid.error());
  auto image = call.page.resources().get<PageImage>(*rid, "image");
  if (!image) return std::unexpected(image.error());
  (*node)->icon = *image;
  return changed(call);
}

// set_as_app_window_menu and set_as_app_help_menu are granted but answer through
// not_supported_here, so pages get an error text for them.
constexpr CommandEntry COMMANDS[] = {
    {"new", GRANTED, create},
    {"append", GRANTED, append},
    {"prepend", GRANTED, prepend},
    {"insert", GRANTED, insert},
    {"remove", GRANTED, remove},
    {"remove_at", GRANTED, remove_at},
    {"items", GRANTED, items},
    {"get", GRANTED, get},
    {"popup", GRANTED, popup},
    {"create_default", GRANTED, create_default},
    {"set_as_app_menu", GRANTED, set_as_app_menu},
    {"set_as_window_menu", GRANTED, set_as_window_menu},
    {"set_as_app_window_menu", GRANTED, not_supported_here},
    {"set_as_app_help_menu", GRANTED, not_supported_here},
    {"text", GRANTED, text},
    {"set_text", GRANTED, set_text},
    {"is_enabled", GRANTED, is_enabled},
    {"set_enabled", GRANTED, set_enabled},
    {"set_accelerator", GRANTED, set_accelerator},
    {"is_checked", GRANTED, is_checked},
    {"set_checked", GRANTED, set_checked},
    {"set_icon", GRANTED, set_icon},
};

}  // namespace

std::span<const CommandEntry> menu_commands() { return COMMANDS; }

}  // namespace orvane::framework
