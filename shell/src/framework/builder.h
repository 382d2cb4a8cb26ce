// Describes an application before it runs: its managed state (one value per type), its setup
// hook and the hook that attaches the page command channel to each web view. build() opens the
// display and yields the App that run() drives.
#pragma once

#include <memory>

#include "framework/app.h"
#include "framework/app_core.h"
#include "framework/context.h"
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

  // An error when the display cannot be opened or the context is not usable (two windows of
  // one label, a default icon whose pixels do not match its size).
  Result<App> build(Context context);

 private:
  StateMap states_;
  SetupHook setup_;
  WebViewHook web_view_hook_;
};

}  // namespace orvane::framework
