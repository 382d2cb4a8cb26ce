// Runs the application on the main thread until its event loop ends, then ends the process.
// When the loop is ready: the windows marked for creation are created, the setup hook runs,
// and the handler gets Ready; a window that cannot be created or a failing hook ends the
// program with "Failed to setup app: " and the error's text. When the loop has ended (an exit
// request, or the last window closed), carried messages are dropped, the handler gets Exit
// once, and the process ends with the requested exit code. SIGINT, SIGTERM and SIGHUP, taken
// on the event loop from the start of run(), end it as an exit request with code 0 does; only a
// signal the process cannot catch ends it without Exit.
#pragma once

#include <functional>

#include "framework/app.h"
#include "framework/run_event.h"

namespace orvane::framework {

using RunEventHandler = std::function<void(App&, RunEvent)>;

[[noreturn]] void run(App app, RunEventHandler on_run_event);

}  // namespace orvane::framework
