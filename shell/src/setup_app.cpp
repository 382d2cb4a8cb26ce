/*
 * Builds the tray first, so a tray error returns before any child process or probe starts; the
 * later steps return nothing that is checked.
 */
#include "setup_app.h"

#include "app_context.h"
#include "child_processes.h"
#include "readiness_probe.h"
#include "tray_menu.h"

namespace orvane {

framework::Result<void> setup_app(framework::App& app) {
  if (framework::Result<void> tray = build_tray(app); !tray) return tray;
  start_node_server(app);
  start_recorder(app);
  start_probe_thread(app, APP_URL);
  return {};
}

}  // namespace orvane
