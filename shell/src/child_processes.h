// The shell's two children: the back-end server and the recorder, started once each during
// set-up (a missing program is reported on standard error, a failed start is passed over in
// silence) and held in Procs until the final exit event, which kills the server and then the
// recorder. Nothing else ends them; a shell that dies without that event (SIGKILL) leaves them
// running. A child that ends by itself is reaped at once and its slot emptied.
#pragma once

#include <filesystem>

#include "framework/app.h"

namespace orvane {

// The application's resource folder joined with "extra"; a fatal error when the resource
// folder cannot be determined.
std::filesystem::path resource_base_dir(const framework::App& app);

void start_node_server(framework::App& app);
void start_recorder(framework::App& app);

// SIGKILL to the server, then to the recorder, each through its pidfd and without waiting;
// their slots are left empty.
void kill_children(framework::App& app);

}  // namespace orvane
