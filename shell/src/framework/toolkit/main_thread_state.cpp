/*
 * Creates the main loop. On destruction it clears the kept objects and windows before releasing
 * the web context, the icon and the loop.
 */
#include "framework/toolkit/main_thread_state.h"

namespace orvane::framework {

MainThreadState::MainThreadState() : loop(g_main_loop_new(nullptr, FALSE)) {}

MainThreadState::~MainThreadState() {
  kept.clear();
  windows.clear();
  if (web_context) g_object_unref(web_context);
  if (icon) g_object_unref(icon);
  g_main_loop_unref(loop);
}

}  // namespace orvane::framework
