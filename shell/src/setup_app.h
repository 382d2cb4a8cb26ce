// The setup hook, run once on the main thread when the event loop is ready and the hidden
// window "main" exists. Its steps, in this order: the notification-area menu and icon, the
// back-end server, the recorder, the readiness probe thread. An error comes only from the
// menu or icon; the other steps report on standard error and pass over what is missing.
#pragma once

#include "framework/app.h"

namespace orvane {

framework::Result<void> setup_app(framework::App& app);

}  // namespace orvane
