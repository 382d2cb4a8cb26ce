/*
 * Starts the shell. shell_main assembles and builds the application in a fixed order and never
 * returns. setup_app starts the tray, back-end server, recorder and probe thread, and on_run_event
 * ends the children at exit.
 */
#include "life_cycle.h"

#include <memory>
#include <optional>

#include "children/children.h"
#include "config.h"
#include "framework/builder.h"
#include "framework/log.h"
#include "framework/page/page.h"
#include "framework/run.h"
#include "named_thread.h"
#include "probe/readiness_probe.h"
#include "tray_menu.h"
#include "trust/page_load_guard.h"

namespace orvane {
namespace {

// The context, made on the context thread; a failed creation is fatal (exit code 101).
framework::Context create_context() {
  // Only the thread body fills made. run_on_thread joins before it returns, so reading made
  // afterwards sees the result. If the thread cannot start, fatal runs before made is read.
  std::optional<framework::Result<framework::Context>> made;
  auto started = run_on_thread(CONTEXT_THREAD_NAME, CONTEXT_THREAD_STACK_BYTES, [&] { made = app_context(); });
  if (!started) framework::fatal("unable to create thread with 8MiB stack: " + started.error().text);
  if (!*made) framework::fatal("the generated context failed during creation: " + made->error().text);
  return std::move(**made);
}

}  // namespace

void shell_main() {
  framework::Builder builder;
  builder.manage(std::make_unique<Procs>());
  builder.setup(setup_app);
  framework::Context context = create_context();
  // The pages' permission set belongs to the context: one that does not resolve fails its creation.
  if (auto installed = framework::install_page_channel(builder, context); !installed)
    framework::fatal("the generated context failed during creation: " + installed.error().text);
  // The guard is built from the configured app URL and installed before build, so it covers the
  // first load of every window.
  builder.guard_navigations(page_load_guard(context.config.build.app_url));
  auto app = builder.build(std::move(context));
  if (!app) framework::fatal("erro ao rodar o app: " + app.error().text);
  framework::run(std::move(*app), on_run_event);
}

framework::Result<void> setup_app(framework::App& app) {
  if (framework::Result<void> tray = build_tray(app); !tray) return tray;
  start_node_server(app);
  start_recorder(app);
  // Started last, after the back-end server it polls has been asked to start.
  start_probe_thread(app, APP_URL);
  return {};
}

void on_run_event(framework::App& app, framework::RunEvent event) {
  if (event == framework::RunEvent::Exit) kill_children(app);
}

}  // namespace orvane
