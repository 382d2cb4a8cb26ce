// The life cycle of orvane. shell_main registers the managed state and the setup hook, has the
// application context made on a thread with a large stack, installs the page command channel
// and the page-load guard, builds the application and hands the main thread to its event loop. setup_app runs once when
// the loop is ready; on_run_event sees every run event after it and ends the children at the exit.
#pragma once

#include <cstddef>

#include "framework/app.h"
#include "framework/run_event.h"

namespace orvane {

inline constexpr const char* CONTEXT_THREAD_NAME = "generated context creation";
inline constexpr size_t CONTEXT_THREAD_STACK_BYTES = 8 * 1024 * 1024;

// It never returns.
[[noreturn]] void shell_main();

// The setup hook, run once on the main thread when the event loop is ready and the hidden
// window "main" exists. Its steps, in this order: the notification-area menu and icon, the
// back-end server, the recorder, the readiness probe thread. An error comes only from the
// menu or icon; the other steps report on standard error and pass over what is missing.
framework::Result<void> setup_app(framework::App& app);

// The run-event handler, called on the main thread for every run event: Ready after the
// setup hook, and Exit once when the event loop has ended.
void on_run_event(framework::App& app, framework::RunEvent event);

}  // namespace orvane
