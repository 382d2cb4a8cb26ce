// Describes an application before it runs: its managed state (one value per type), its setup
// hook, and the run's random channel key, made when the builder is. build() opens the display
// and yields the App that run() drives.
#pragma once

#include <memory>

#include "framework/app.h"
#include "framework/app_core.h"
#include "framework/page/channel_key.h"
#include "framework/context.h"
#include "framework/state_map.h"

namespace orvane::framework {

class Builder {
 public:
  // Fatal when the system's random source cannot give the run's key.
  Builder();

  // Registers `value` as the state of type T; a second value for the same type is dropped.
  template <class T>
  Builder& manage(std::unique_ptr<T> value) {
    states_.put(std::move(value));
    return *this;
  }

  // The hook run once on the main thread when the event loop is ready, after the windows
  // marked for creation exist. An error it returns ends the program ("Failed to setup app: ").
  Builder& setup(SetupHook hook);

  // An error when the display cannot be opened or the context is not usable (two windows of
  // one label, a default icon whose pixels do not match its size).
  Result<App> build(Context context);

 private:
  ChannelKey key_;
  StateMap states_;
  SetupHook setup_;
};

}  // namespace orvane::framework
