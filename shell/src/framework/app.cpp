/*
 * Implements the handles over one shared AppCore. Native windows and the event loop belong to the
 * thread that built the core. Window actions and exit requests run directly on that thread; from
 * any other thread they are posted to the core's queue as tasks. Each task keeps the core alive
 * through its own shared_ptr.
 */
#include "framework/app.h"

#include "framework/app_core.h"
#include "framework/toolkit/main_thread_state.h"
#include "framework/toolkit/resource_dir.h"

namespace orvane::framework {
// The thread that constructs the core is recorded as its main thread.
AppCore::AppCore(Context context_, StateMap states_, SetupHook setup_)
    : context(std::move(context_)),
      states(std::move(states_)),
      setup(std::move(setup_)),
      main_thread(std::this_thread::get_id()),
      native(std::make_unique<MainThreadState>()) {}

AppCore::~AppCore() = default;

void AppCore::quit_loop(int code) {
  // The code is stored before the loop is asked to quit.
  native->exit_code = code;
  g_main_loop_quit(native->loop);
}

WindowHandle::WindowHandle(std::shared_ptr<AppCore> core, std::string label)
    : core_(std::move(core)), label_(std::move(label)) {}

Result<void> WindowHandle::act(std::function<Result<void>(NativeWindow&)> action) const {
  auto gone = [&] { return fail("the window \"" + label_ + "\" does not exist"); };
  // The label set is checked first, from any thread; on the main thread the native window is then
  // looked up as well.
  if (!core_->windows.contains(label_)) return gone();
  if (core_->on_main_thread()) {
    auto found = core_->native->windows.find(label_);
    if (found == core_->native->windows.end()) return gone();
    return action(*found->second);
  }
  // The task holds copies of core, label and action, so it can outlive this handle. A window gone
  // by the time the task runs is skipped, and the action's result is dropped.
  auto task = [core = core_, label = label_, action = std::move(action)] {
    auto found = core->native->windows.find(label);
    if (found != core->native->windows.end()) (void)action(*found->second);
  };
  // A refused post counts as a gone window.
  if (!core_->queue.post(std::move(task))) return gone();
  return {};
}

Result<void> WindowHandle::show() const {
  return act([](NativeWindow& window) { return window.show(); });
}

Result<void> WindowHandle::set_focus() const {
  return act([](NativeWindow& window) { return window.set_focus(); });
}

Result<void> WindowHandle::navigate(const Url& url) const {
  // The URL is captured by value so a carried call owns its copy.
  return act([url](NativeWindow& window) { return window.navigate(url); });
}

App::App(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

const StateMap& App::states() const { return core_->states; }

Result<std::filesystem::path> App::resource_dir() const { return executable_folder(); }

std::optional<WindowHandle> App::get_window(std::string_view label) const {
  if (!core_->windows.contains(label)) return std::nullopt;
  return WindowHandle(core_, std::string(label));
}

const Image* App::default_window_icon() const {
  const auto& icon = core_->context.default_window_icon;
  // The pointer refers into the core's context and is valid while the core lives.
  return icon ? &*icon : nullptr;
}

void App::exit(int code) const {
  if (core_->on_main_thread()) {
    core_->quit_loop(code);
    return;
  }
  // The captured core keeps AppCore alive until the task has run.
  core_->queue.post([core = core_, code] { core->quit_loop(code); });
}

// The object stays referenced in the main thread's native state until that state is destroyed.
void App::keep_until_exit(std::shared_ptr<void> object) const { core_->native->kept.push_back(std::move(object)); }

}  // namespace orvane::framework
