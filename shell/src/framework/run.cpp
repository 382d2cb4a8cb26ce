/*
 * Drives the application's main loop. run registers the quit-signal handlers and a high-priority
 * idle callback, blocks in the GLib loop, then reports Exit, releases windows and ends the
 * process. The idle callback creates the configured windows, runs the setup hook and reports
 * Ready. Running lives on run's stack for the whole loop, which is why its address can be given to
 * the callback.
 */
#include "framework/run.h"

#include <glib-unix.h>
#include <signal.h>

#include <cstdlib>

#include "framework/app_core.h"
#include "framework/log.h"
#include "framework/toolkit/main_thread_state.h"
#include "framework/toolkit/window_factory.h"

namespace orvane::framework {
namespace {

struct Running {
  App app;
  RunEventHandler on_run_event;
};

void fail_setup(const Error& error) { fatal("Failed to setup app: " + error.text); }

int on_ready(void* data) {
  auto& running = *static_cast<Running*>(data);
  AppCore& core = *running.app.core();
  for (const auto& config : core.context.config.windows)
    if (config.create)
      if (auto created = create_window(core, config); !created) fail_setup(created.error());
  if (core.setup)
    if (auto done = core.setup(running.app); !done) fail_setup(done.error());
  if (running.on_run_event) running.on_run_event(running.app, RunEvent::Ready);
  // Returning G_SOURCE_REMOVE means window creation and setup happen only once.
  return G_SOURCE_REMOVE;
}

constexpr int QUIT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// A signal that asks the program to quit ends the loop as an exit request with code 0 does.
int on_quit_signal(void* data) {
  static_cast<AppCore*>(data)->quit_loop(0);
  // Keeping the source means a later signal is handled as well.
  return G_SOURCE_CONTINUE;
}

}  // namespace

void run(App app, RunEventHandler on_run_event) {
  Running running{std::move(app), std::move(on_run_event)};
  AppCore& core = *running.app.core();
  for (int quit_signal : QUIT_SIGNALS) g_unix_signal_add(quit_signal, on_quit_signal, &core);
  g_idle_add_full(G_PRIORITY_HIGH, on_ready, &running, nullptr);
  g_main_loop_run(core.native->loop);
  // The queue is closed before Exit is reported, so the handler runs with no carried messages
  // left.
  core.queue.close();
  if (running.on_run_event) running.on_run_event(running.app, RunEvent::Exit);
  int code = core.native->exit_code;
  // These are released by hand because std::exit does not run destructors of locals such as
  // running.
  core.native->kept.clear();
  core.native->windows.clear();
  std::exit(code);
}

}  // namespace orvane::framework
