/*
 * Exports one StatusNotifierItem object on a D-Bus connection. create registers the interface
 * parsed from ITEM_XML with a vtable whose getter builds each property afresh from the ItemLook
 * held in the item, then watches the watcher's name so that each new owner is sent a registration
 * call. Every setter except set_item_is_menu updates the look and emits the matching change
 * signal, so hosts read the properties again. The destructor ends the watch, then the export, and
 * only then drops its reference to the connection.
 */
#include "framework/toolkit/status_notifier_item.h"

#include <gio/gio.h>

#include <cstring>
#include <utility>

namespace orvane::framework {
namespace {

// Must equal the interface name in ITEM_XML, since emit sends every change signal under this name.
constexpr const char* ITEM_INTERFACE = "org.kde.StatusNotifierItem";
// Serves both as the bus name that is watched and as the interface of the
// RegisterStatusNotifierItem call.
constexpr const char* WATCHER_NAME = "org.kde.StatusNotifierWatcher";
constexpr const char* WATCHER_PATH = "/StatusNotifierWatcher";

// Each property type here must match the GVariant that property_value builds for it, e.g.
// IconPixmap is a(iiay) and ToolTip is (sa(iiay)ss).
constexpr const char* ITEM_XML = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* item_interface_info() {
  // Parsed on the first call only; the returned interface info points into this node, so the node
  // must never be freed.
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(ITEM_XML, nullptr);  // lives for the process
  return node->interfaces[0];
}

// An empty array cannot infer its element type, so (iiay) is given explicitly; this keeps the
// value matching the a(iiay) properties.
GVariant* empty_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// Sends the look as a single pixmap of (width, height, bytes); g_variant_new_fixed_array copies
// the bytes, so later changes to the look leave a value already sent untouched.
GVariant* icon_pixmaps(const ItemLook& look) {
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, look.icon_argb.data(), look.icon_argb.size(), 1);
  GVariant* pixmap = g_variant_new("(ii@ay)", look.icon_width, look.icon_height, bytes);
  return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &pixmap, 1);
}

// The same text feeds both the Status property and the NewStatus signal, so the two always agree.
const char* status_text(const ItemLook& look) { return look.visible ? "Active" : "Passive"; }

// The value of property `name`, or null for a name the interface does not have.
GVariant* property_value(const ItemLook& look, const char* name) {
  // Names are compared by exact, case-sensitive text, and each branch returns a new GVariant that
  // GDBus takes over.
  const auto is = [name](const char* candidate) { return std::strcmp(name, candidate) == 0; };
  if (is("Category")) return g_variant_new_string("ApplicationStatus");
  if (is("Id")) return g_variant_new_string(look.id.c_str());
  if (is("Title")) return g_variant_new_string(look.title.c_str());
  if (is("Status")) return g_variant_new_string(status_text(look));
  if (is("WindowId")) return g_variant_new_int32(0);
  if (is("IconPixmap")) return icon_pixmaps(look);
  // The overlay and attention icons are never set: their pixmaps are empty arrays here and their
  // names are empty strings below.
  if (is("OverlayIconPixmap") || is("AttentionIconPixmap")) return empty_pixmaps();
  if (is("IconThemePath") || is("IconName") || is("OverlayIconName") || is("AttentionIconName") ||
      is("AttentionMovieName")) {
    return g_variant_new_string("");
  }
  // The tooltip text goes in the title slot of (icon name, pixmaps, title, description); the other
  // three stay empty.
  if (is("ToolTip")) return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), look.tooltip.c_str(), "");
  if (is("ItemIsMenu")) return g_variant_new_boolean(look.item_is_menu);
  // g_variant_new_object_path needs a syntactically valid path, so menu_path must hold one before
  // any host reads Menu.
  if (is("Menu")) return g_variant_new_object_path(look.menu_path.c_str());
  // A null result makes get_property answer with an UnknownProperty error.
  return nullptr;
}

}  // namespace

// A friend of the item, so that the static GDBus callbacks can read the private look_; self is the
// item pointer passed at registration.
struct ItemVtable {
  // Activate, SecondaryActivate, ContextMenu and Scroll: an empty success, nothing else.
  static void method_call(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
                          GDBusMethodInvocation* invocation, void*) {
    // A null value replies with no out arguments, which fits all four methods, since none of them
    // declares one.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* get_property(GDBusConnection*, const char*, const char*, const char*, const char* name,
                                GError** error, void* self) {
    // The look is read when the call arrives, so a change made by a setter shows on the next Get
    // even if a host missed the signal.
    GVariant* value = property_value(static_cast<StatusNotifierItem*>(self)->look_, name);
    if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    return value;
  }

  // There is no set callback because every property is access="read"; static storage keeps the
  // table alive for as long as any registration.
  static constexpr GDBusInterfaceVTable table = {method_call, get_property, nullptr, {}};
};

// Takes a reference of its own on the connection, which the destructor releases.
StatusNotifierItem::StatusNotifierItem(GDBusConnection* connection, std::string object_path, ItemLook look)
    : connection_(G_DBUS_CONNECTION(g_object_ref(connection))),
      object_path_(std::move(object_path)),
      look_(std::move(look)) {}

Result<std::unique_ptr<StatusNotifierItem>> StatusNotifierItem::create(GDBusConnection* connection,
                                                                        std::string object_path, ItemLook look) {
  // The constructor is private, so create is the only way to get an item; the heap address handed
  // to GDBus stays fixed while the unique_ptr moves.
  std::unique_ptr<StatusNotifierItem> item(new StatusNotifierItem(connection, std::move(object_path), std::move(look)));
  GError* error = nullptr;
  // item.get() becomes the user data of every vtable call and no free function is given, so the
  // registration must end before the item does, which the destructor ensures.
  item->registration_ = g_dbus_connection_register_object(connection, item->object_path_.c_str(),
                                                          item_interface_info(), &ItemVtable::table, item.get(),
                                                          nullptr, &error);
  // On this path watch_ is still 0 and registration_ is 0, so the destructor run by the unique_ptr
  // only drops the connection reference.
  if (item->registration_ == 0) {
    std::string text = "the notification-area item cannot be put on the session bus: ";
    text += error ? error->message : "unknown error";
    g_clear_error(&error);
    return fail(std::move(text));
  }
  // The watch starts only after the export has succeeded, so the watcher is told of an object that
  // already exists; GDBus also reports a name that is already owned at this point.
  item->watch_ = g_bus_watch_name_on_connection(connection, WATCHER_NAME, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                &StatusNotifierItem::on_watcher_appeared, nullptr, item.get(),
                                                nullptr);
  return item;
}

StatusNotifierItem::~StatusNotifierItem() {
  // Unwatching first keeps an appeared callback from reaching a dying item; unexporting next keeps
  // property reads from reaching it.
  if (watch_ != 0) g_bus_unwatch_name(watch_);
  if (registration_ != 0) g_dbus_connection_unregister_object(connection_, registration_);
  g_object_unref(connection_);
}

// Each new owner of the watcher's name is a host that has not heard of the item yet.
void StatusNotifierItem::on_watcher_appeared(GDBusConnection* connection, const char*, const char* owner,
                                             void* self) {
  const auto* item = static_cast<StatusNotifierItem*>(self);
  // Sent to the owner's unique name with the default timeout and no reply handler; the object path
  // is what identifies the item to the watcher.
  g_dbus_connection_call(connection, owner, WATCHER_PATH, WATCHER_NAME, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", item->object_path_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                         nullptr, nullptr, nullptr);
}

void StatusNotifierItem::emit(const char* signal, const char* status) {
  // Broadcast with no destination; only NewStatus carries a body, the status text as (s).
  g_dbus_connection_emit_signal(connection_, nullptr, object_path_.c_str(), ITEM_INTERFACE, signal,
                                status ? g_variant_new("(s)", status) : nullptr, nullptr);
}

// The width and height must describe argb, because icon_pixmaps sends them as given; e.g. 16 by 16
// needs 1024 bytes.
void StatusNotifierItem::set_icon(int width, int height, std::vector<unsigned char> argb) {
  look_.icon_width = width;
  look_.icon_height = height;
  look_.icon_argb = std::move(argb);
  emit("NewIcon");
}

void StatusNotifierItem::set_title(std::string title) {
  look_.title = std::move(title);
  emit("NewTitle");
}

void StatusNotifierItem::set_tooltip(std::string tooltip) {
  look_.tooltip = std::move(tooltip);
  emit("NewToolTip");
}

// NewStatus carries the new text itself, e.g. set_visible(false) sends "Passive".
void StatusNotifierItem::set_visible(bool visible) {
  look_.visible = visible;
  emit("NewStatus", status_text(look_));
}

// Emits no signal, so hosts see the change only on their next read of ItemIsMenu.
void StatusNotifierItem::set_item_is_menu(bool item_is_menu) { look_.item_is_menu = item_is_menu; }

}  // namespace orvane::framework
