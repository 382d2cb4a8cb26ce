/*
 * Checks event names and handler numbers and keeps each page's listeners as a list of (handler id,
 * full event name). Delivery scans that list and queues one message per match through the page's
 * post. Application-level listeners are stored with the "application:" prefix, and delivery strips
 * that prefix again, so the page sees only the bare name it registered.
 */
#include "framework/page/commands/event_listeners.h"

#include <algorithm>
#include <limits>


namespace orvane::framework {
namespace {

constexpr size_t MAX_EVENT_NAME = 200;

bool event_character(char c) { return g_ascii_isalnum(c) || c == '-' || c == '/' || c == '_' || c == '.'; }

// Handler ids are limited to 0 through INT32_MAX, the range of a 32-bit signed integer.
Result<int64_t> handler_argument(const Json& args) {
  return integer_argument(args, "handler", 0, std::numeric_limits<int32_t>::max());
}

}  // namespace

Result<std::string> event_name_argument(const Json& args) {
  auto event = string_argument(args, "event");
  if (!event) return event;
  // Under these rules "" is refused, a 201-character name is refused, and "a:b" is refused for its
  // ":". That refusal is what keeps page names apart from prefixed application names.
  if (event->empty() || event->size() > MAX_EVENT_NAME || !std::all_of(event->begin(), event->end(), event_character)) {
    return std::unexpected(Error{"an event name is 1 to 200 letters, digits, \"-\", \"/\", \"_\" or \".\""});
  }
  return event;
}

Result<Json> add_listener(PageChannel& page, const Json& args, std::string_view prefix) {
  auto event = event_name_argument(args);
  if (!event) return std::unexpected(event.error());
  auto handler = handler_argument(args);
  if (!handler) return std::unexpected(handler.error());
  // The same id or event may be registered more than once, and each entry then gets its own
  // message on delivery. The answer is the page's own handler number, returned unchanged.
  page.listeners().push_back({*handler, std::string(prefix) + *event});
  return *handler;
}

Result<Json> drop_listener(PageChannel& page, const Json& args) {
  auto handler = handler_argument(args);
  if (!handler) return std::unexpected(handler.error());
  // Every entry with this id is erased, whatever its event. An id that matches nothing leaves the
  // list as it is and still answers null.
  std::erase_if(page.listeners(), [&](const Listener& listener) { return listener.id == *handler; });
  return nullptr;
}

void deliver_event(PageChannel& page, std::string_view event, const Json& payload) {
  for (const Listener& listener : page.listeners()) {
    if (listener.event != event) continue;
    // The prefix is stripped only for the message. For example, a listener stored as
    // "application:ready" receives the event name "ready". Matching above is still done on the
    // full name.
    std::string_view name = event.substr(event.starts_with(APPLICATION_EVENT_PREFIX) ? APPLICATION_EVENT_PREFIX.size() : 0);
    page.post({{"handler", listener.id}, {"event", name}, {"payload", payload}});
  }
}

}  // namespace orvane::framework
