// framework/: our web-view application layer. The program sees only its face: builder.h (this
// header) and app.h, context.h with capability.h and window_config.h, menu.h, tray_icon.h,
// run.h with run_event.h, fd_watch.h, url.h, error.h and log.h. Below it, toolkit/ holds the
// GTK, WebKitGTK and GDBus internals (windows and their web views, the notification-area item
// and its exported menu, downloads, the main-thread state), which no unit outside framework/
// includes; page/ holds the page command channel, reached through the web-view hook.
//
// Describes an application before it runs: its managed state (one value per type), its setup
// hook, the hook that attaches the page command channel to each web view and the guard of
// every navigation. build() opens the display and yields the App that run() drives.
#pragma once

#include <memory>

#include "framework/app.h"
#include "framework/app_core.h"
#include "framework/context.h"
#include "framework/navigation_guard.h"
#include "framework/state_map.h"
#include "framework/web_view_hook.h"

namespace orvane::framework {

class Builder {
 public:
  // Registers `value` as the state of type T; a second value for the same type is dropped.
  template <class T>
  Builder& manage(std::unique_ptr<T> value) {
    states_.put(std::move(value));
    return *this;
  }

  // The hook run once on the main thread when the event loop is ready, after the windows
  // marked for creation exist. An error it returns ends the program ("Failed to setup app: ").
  Builder& setup(SetupHook hook);

  // The hook every web view is passed to before its first load; without one a page has no
  // command channel.
  Builder& on_web_view(WebViewHook hook);

  // The guard every navigation of every web view passes (navigation_guard.h); without one
  // every navigation goes ahead.
  Builder& guard_navigations(NavigationGuard guard);

  // An error when the display cannot be opened or the context is not usable (two windows of
  // one label, a default icon whose pixels do not match its size).
  Result<App> build(Context context);

 private:
  StateMap states_;
  SetupHook setup_;
  WebViewHook web_view_hook_;
  NavigationGuard navigation_guard_;
};

}  // namespace orvane::framework
