// Reading where windows, web views and monitors are, in physical pixels (logical pixels times
// the scale factor), as JSON: positions {x, y}, sizes {width, height}, monitors with both.
#pragma once

#include <gtk/gtk.h>

#include "framework/page/commands/arguments.h"

namespace orvane::framework {

Json position_json(int x, int y, int scale);
Json size_json(int width, int height, int scale);
// {name, position, size, work_area, scale_factor}; null for a null monitor.
Json monitor_json(GdkMonitor* monitor);

}  // namespace orvane::framework
