// The application's GTK side: the main loop, the exit code it ends with, the default icon,
// the shared web context, the web-view hook, the navigation guard and the windows. Main thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/navigation_guard.h"
#include "framework/toolkit/native_window.h"
#include "framework/web_view_hook.h"

namespace orvane::framework {

struct MainThreadState {
  MainThreadState();
  MainThreadState(const MainThreadState&) = delete;
  MainThreadState& operator=(const MainThreadState&) = delete;
  ~MainThreadState();

  GMainLoop* loop;
  int exit_code = 0;
  GdkPixbuf* icon = nullptr;
  WebKitWebContext* web_context = nullptr;  // made with the first window that uses it
  WebViewHook web_view_hook;                // outlives the windows, whose web views it serves
  NavigationGuard navigation_guard;         // passed to every web view's navigation gate
  std::map<std::string, std::unique_ptr<NativeWindow>, std::less<>> windows;
  std::vector<std::shared_ptr<void>> kept;  // objects that live until the loop has ended
};

}  // namespace orvane::framework
