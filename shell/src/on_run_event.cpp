#include "on_run_event.h"

namespace orvane {

void on_run_event(framework::App&, framework::RunEvent) {}

}  // namespace orvane
