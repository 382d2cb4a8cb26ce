// The shell's one managed record, as the application holds it.
#pragma once

#include "framework/app.h"
#include "procs.h"

namespace orvane {

// Fatal "state() called before manage() for orvane::Procs" when Procs was never registered.
Procs& procs_state(const framework::App& app);

}  // namespace orvane
