// Commands of the application module: what the program is, and listeners for its events.
#include "framework/page/channel_hub.h"
#include "framework/page/commands/command_table.h"
#include "framework/page/commands/event_listeners.h"

namespace orvane::framework {
namespace {

// The kind of package the program is installed from.
constexpr const char* INSTALLER_KIND = "deb";

Result<Json> version(PageCall& call, const Json&) { return call.hub.config().app.version; }
Result<Json> name(PageCall& call, const Json&) { return call.hub.config().app.name; }
Result<Json> identifier(PageCall& call, const Json&) { return call.hub.config().app.identifier; }

// The web engine's version, as the running library reports it.
Result<Json> framework_version(PageCall&, const Json&) {
  return std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
         std::to_string(webkit_get_micro_version());
}

Result<Json> installer_kind(PageCall&, const Json&) { return INSTALLER_KIND; }

Result<Json> register_listener(PageCall& call, const Json& args) {
  return add_listener(call.page, args, APPLICATION_EVENT_PREFIX);
}

Result<Json> remove_listener(PageCall& call, const Json& args) { return drop_listener(call.page, args); }

// GTK lets a program open any number of windows.
Result<Json> supports_multiple_windows(PageCall&, const Json&) { return true; }

constexpr CommandEntry COMMANDS[] = {
    {"version", GRANTED, version},
    {"name", GRANTED, name},
    {"identifier", GRANTED, identifier},
    {"framework_version", GRANTED, framework_version},
    {"installer_kind", GRANTED, installer_kind},
    {"register_listener", GRANTED, register_listener},
    {"remove_listener", GRANTED, remove_listener},
    {"supports_multiple_windows", GRANTED, supports_multiple_windows},
    {"show", REFUSED},
    {"hide", REFUSED},
    {"default_window_icon", REFUSED},
    {"data_store_identifiers", REFUSED},
    {"remove_data_store", REFUSED},
    {"set_theme", REFUSED},
    {"set_dock_visibility", REFUSED},
};

}  // namespace

std::span<const CommandEntry> application_commands() { return COMMANDS; }

}  // namespace orvane::framework
