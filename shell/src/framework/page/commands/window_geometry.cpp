/*
 * Turns GTK's logical coordinates into JSON in physical pixels by multiplying each value by an
 * integer scale factor. A monitor is described by its full geometry and its work area, both at the
 * monitor's own scale.
 */
#include "framework/page/commands/window_geometry.h"

namespace orvane::framework {

Json position_json(int x, int y, int scale) { return {{"x", x * scale}, {"y", y * scale}}; }

Json size_json(int width, int height, int scale) { return {{"width", width * scale}, {"height", height * scale}}; }

Json monitor_json(GdkMonitor* monitor) {
  // A null monitor gives JSON null, so callers can pass a lookup that found nothing straight
  // through.
  if (!monitor) return nullptr;
  int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry;
  GdkRectangle work_area;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work_area);
  // A monitor without a model string gets a null name rather than an empty one.
  const char* model = gdk_monitor_get_model(monitor);
  return {{"name", model ? Json(model) : Json()},
          {"position", position_json(geometry.x, geometry.y, scale)},
          {"size", size_json(geometry.width, geometry.height, scale)},
          {"work_area", {{"position", position_json(work_area.x, work_area.y, scale)},
                         {"size", size_json(work_area.width, work_area.height, scale)}}},
          {"scale_factor", scale}};
}

}  // namespace orvane::framework
