/*
 * Looks up the shell's Procs record in the application's managed state.
 */
#include "procs_state.h"

namespace orvane {

Procs& procs_state(const framework::App& app) { return app.state<Procs>(); }

}  // namespace orvane
