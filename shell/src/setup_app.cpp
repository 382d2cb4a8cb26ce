#include "setup_app.h"

namespace orvane {

framework::Result<void> setup_app(framework::App&) { return {}; }

}  // namespace orvane
