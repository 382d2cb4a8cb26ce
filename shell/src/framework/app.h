// The application as the program sees it: a copyable, reference-counted handle usable from
// any thread. It reaches the managed state, the resource folder, the windows and the default
// icon, and asks the event loop to end with an exit code.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/error.h"
#include "framework/image.h"
#include "framework/state_map.h"
#include "framework/url.h"

namespace orvane::framework {

struct AppCore;
class App;
class NativeWindow;

// A window, reachable from any thread. On the main thread each call acts at once; from another
// thread it is carried to the main thread as an event-loop message (in call order), and dropped
// without harm once the event loop has ended. The result is an error only when the window is
// gone (for a carried call: gone when it was asked).
class WindowHandle {
 public:
  const std::string& label() const { return label_; }
  Result<void> show() const;
  Result<void> set_focus() const;
  Result<void> navigate(const Url& url) const;

 private:
  friend class App;
  WindowHandle(std::shared_ptr<AppCore> core, std::string label);
  Result<void> act(std::function<Result<void>(NativeWindow&)> action) const;

  std::shared_ptr<AppCore> core_;
  std::string label_;
};

class App {
 public:
  explicit App(std::shared_ptr<AppCore> core);

  // The value managed under T; fatal "state() called before manage() for " + T's name.
  template <class T>
  T& state() const {
    return states().get<T>();
  }

  // The folder of the running executable, links resolved.
  Result<std::filesystem::path> resource_dir() const;

  std::optional<WindowHandle> get_window(std::string_view label) const;

  // The context's default window icon; null when it has none.
  const Image* default_window_icon() const;

  // Ends the event loop; the run-event handler gets Exit and the process ends with `code`.
  // From another thread the request is carried to the main thread; after the loop it is void.
  void exit(int code) const;

  // Main thread: keeps `object` alive until the event loop has ended and Exit was delivered.
  void keep_until_exit(std::shared_ptr<void> object) const;

  const std::shared_ptr<AppCore>& core() const { return core_; }

 private:
  const StateMap& states() const;

  std::shared_ptr<AppCore> core_;
};

}  // namespace orvane::framework
