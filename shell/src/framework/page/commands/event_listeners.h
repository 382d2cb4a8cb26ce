// Page listeners for events and their delivery: a listener is the page's handler number and an
// event name; delivering an event queues one message per matching listener of each page.
#pragma once

#include <string_view>

#include "framework/page/commands/arguments.h"
#include "framework/page/page_channel.h"

namespace orvane::framework {

// Application-level events are kept apart from the pages' own events by this prefix, which
// no page event name can carry (the ":" is refused in them).
inline constexpr std::string_view APPLICATION_EVENT_PREFIX = "application:";

// Reads {event, handler} and registers the listener under `prefix` + event.
Result<Json> add_listener(PageChannel& page, const Json& args, std::string_view prefix);
// Reads {handler} and removes that listener; removing one that is gone is no error.
Result<Json> drop_listener(PageChannel& page, const Json& args);
// An event name: 1 to 200 letters, digits, "-", "/", "_" or ".".
Result<std::string> event_name_argument(const Json& args);
// Queues {handler, event, payload} for each listener of `event` (the full name) on `page`.
void deliver_event(PageChannel& page, std::string_view event, const Json& payload);

}  // namespace orvane::framework
