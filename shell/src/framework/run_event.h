// The events the event loop hands to the run-event handler: Ready once after the setup hook,
// Exit once when the loop has ended.
#pragma once

namespace orvane::framework {

enum class RunEvent { Ready, Exit };

}  // namespace orvane::framework
