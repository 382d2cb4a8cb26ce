// Creates a window of the application from its record (main thread): its start address
// resolved against the base address (or none), its web view in the application's web context
// (an ephemeral one for a private window) behind the application's navigation guard, its label
// entered in the window table. When the last
// window is destroyed, the event loop ends with exit code 0.
#pragma once

#include "framework/app_core.h"
#include "framework/window_config.h"

namespace orvane::framework {

Result<void> create_window(AppCore& core, const WindowConfig& config);

}  // namespace orvane::framework
