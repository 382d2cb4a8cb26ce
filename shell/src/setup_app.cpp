#include "setup_app.h"

#include "child_processes.h"

namespace orvane {

framework::Result<void> setup_app(framework::App& app) {
  start_node_server(app);
  start_recorder(app);
  return {};
}

}  // namespace orvane
