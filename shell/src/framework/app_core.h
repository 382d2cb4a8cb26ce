// What an App handle refers to: the context, the managed state and the window table, shared by
// every copy of the handle on any thread; and the GTK side, which only the main thread touches.
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "framework/context.h"
#include "framework/error.h"
#include "framework/main_queue.h"
#include "framework/state_map.h"
#include "framework/window_table.h"

namespace orvane::framework {

class App;
struct MainThreadState;

// The hook run once on the main thread when the event loop is ready.
using SetupHook = std::function<Result<void>(App&)>;

struct AppCore {
  AppCore(Context context, StateMap states, SetupHook setup);
  ~AppCore();

  bool on_main_thread() const { return std::this_thread::get_id() == main_thread; }
  // Main thread: ends the event loop; the process then ends with `code`.
  void quit_loop(int code);

  const Context context;
  const StateMap states;
  const SetupHook setup;
  const std::thread::id main_thread;
  WindowTable windows;
  MainQueue queue;
  std::unique_ptr<MainThreadState> native;
};

}  // namespace orvane::framework
