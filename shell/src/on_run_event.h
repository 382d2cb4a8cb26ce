// The run-event handler, called on the main thread for every run event: Ready after the
// setup hook, and Exit once when the event loop has ended.
#pragma once

#include "framework/app.h"
#include "framework/run_event.h"

namespace orvane {

void on_run_event(framework::App& app, framework::RunEvent event);

}  // namespace orvane
