/*
 * Starts the shell. The builder gets the Procs record and the setup hook, and then builds the
 * application from a context made on a separate named thread. Control then passes to the event
 * loop with on_run_event. A failure to build, or to start the context thread, is fatal; a failure
 * inside app_context ends the process with its own exit code.
 */
#include "shell_main.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "app_context.h"
#include "framework/builder.h"
#include "framework/fatal.h"
#include "framework/run.h"
#include "named_thread.h"
#include "on_run_event.h"
#include "procs.h"
#include "setup_app.h"

namespace orvane {
namespace {

// The context, made on the context thread; a failed creation ends the process with 101.
framework::Context create_context() {
  std::optional<framework::Result<framework::Context>> made;
  // `made` is dereferenced as soon as this call returns successfully, so the code relies on the
  // lambda having run by then.
  auto started = run_on_thread(CONTEXT_THREAD_NAME, CONTEXT_THREAD_STACK_BYTES, [&] { made = app_context(); });
  if (!started) framework::fatal("unable to create thread with 8MiB stack: " + started.error().text);
  // Here `*made` is app_context's Result: a false value means the context itself failed, not the
  // thread.
  if (!*made) {
    std::fprintf(stderr, "the generated context failed during creation: %s\n", made->error().text.c_str());
    std::exit(CONTEXT_FAILED_EXIT_CODE);
  }
  return std::move(**made);
}

}  // namespace

void shell_main() {
  framework::Builder builder;
  builder.manage(std::make_unique<Procs>());
  builder.setup(setup_app);
  // create_context exits the process on its own failures, so build only ever receives a real
  // context.
  auto app = builder.build(create_context());
  if (!app) framework::fatal("erro ao rodar o app: " + app.error().text);
  framework::run(std::move(*app), on_run_event);
}

}  // namespace orvane
