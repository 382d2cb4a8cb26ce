/*
 * Ends the child processes on the Exit run event; every other event is ignored.
 */
#include "on_run_event.h"

#include "child_processes.h"

namespace orvane {

void on_run_event(framework::App& app, framework::RunEvent event) {
  if (event == framework::RunEvent::Exit) kill_children(app);
}

}  // namespace orvane
