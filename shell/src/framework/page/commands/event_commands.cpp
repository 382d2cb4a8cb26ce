// Commands of the events module: page listeners, and events sent to every page or to one.
#include "framework/page/channel_hub.h"
#include "framework/page/commands/command_table.h"
#include "framework/page/commands/event_listeners.h"

namespace orvane::framework {
namespace {

// The empty prefix stores the page's own events under their bare name. Application listeners carry
// "application:", which no page name can contain, so the two kinds never match each other.
Result<Json> listen(PageCall& call, const Json& args) { return add_listener(call.page, args, ""); }
Result<Json> unlisten(PageCall& call, const Json& args) { return drop_listener(call.page, args); }

// The static null lets an event without a payload, or with an explicit null one, be passed by
// reference. Every listener then receives "payload": null.
const Json& payload_argument(const Json& args) {
  static const Json none;
  const Json* payload = optional_argument(args, "payload");
  return payload ? *payload : none;
}

// The event name is checked before any page is touched, so a bad name reaches no one. Delivery
// goes to every page of the hub, the calling page included, and the answer is null.
Result<Json> emit(PageCall& call, const Json& args) {
  auto event = event_name_argument(args);
  if (!event) return std::unexpected(event.error());
  for (const auto& page : call.hub.pages()) deliver_event(*page, *event, payload_argument(args));
  return nullptr;
}

// The target is a window or web-view label.
Result<Json> emit_to(PageCall& call, const Json& args) {
  // The target is read before the event name, so a call missing both reports the target first.
  auto target = string_argument(args, "target");
  if (!target) return std::unexpected(target.error());
  auto event = event_name_argument(args);
  if (!event) return std::unexpected(event.error());
  // A page is matched when either its window label or its web-view label equals the target, and it
  // receives the event once even if both match. A target that matches no page is not an error.
  for (const auto& page : call.hub.pages()) {
    if (page->window_label() == *target || page->webview_label() == *target) {
      deliver_event(*page, *event, payload_argument(args));
    }
  }
  return nullptr;
}

constexpr CommandEntry COMMANDS[] = {
    {"listen", GRANTED, listen},
    {"unlisten", GRANTED, unlisten},
    {"emit", GRANTED, emit},
    {"emit_to", GRANTED, emit_to},
};

}  // namespace

std::span<const CommandEntry> event_commands() { return COMMANDS; }

}  // namespace orvane::framework
