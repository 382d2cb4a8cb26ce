// The shell's application (its real context, managed state, page command channel, page-load
// guard and window "main") with a setup hook and a run-event handler that report on standard output, and a thread
// that reads commands from standard input and acts on the window through the layer's handles, as
// the probe thread does. Commands: "show", "focus", "navigate URL", "exit CODE", and
// "exit-then-show CODE" (asks for the exit, then keeps showing the window until the process ends).
// With the argument "--fail-setup" the setup hook returns an error instead.
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "children/children.h"
#include "config.h"
#include "framework/builder.h"
#include "framework/page/page.h"
#include "framework/run.h"
#include "trust/page_load_guard.h"

namespace {

using namespace orvane;

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void report(const char* what, const framework::Result<void>& result) {
  say(std::string(what) + (result ? ": ok" : ": " + result.error().text));
}

void obey_commands(framework::App app) {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command, argument;
    words >> command >> argument;
    auto window = app.get_window(MAIN_WINDOW_LABEL);
    if (!window) {
      say(command + ": no window");
    } else if (command == "show") {
      report("show", window->show());
    } else if (command == "focus") {
      report("focus", window->set_focus());
    } else if (command == "navigate") {
      auto url = framework::parse_url(argument);
      report("navigate", url ? window->navigate(*url) : framework::Result<void>(std::unexpected(url.error())));
    } else if (command == "exit") {
      app.exit(std::stoi(argument));
    } else if (command == "exit-then-show") {
      app.exit(std::stoi(argument));
      while (true) (void)window->show();
    }
  }
}

bool fail_setup = false;

framework::Result<void> setup(framework::App& app) {
  (void)procs_state(app);
  if (fail_setup) return framework::fail("falha de teste");
  say(app.get_window(MAIN_WINDOW_LABEL) ? "setup: main exists" : "setup: main missing");
  std::thread(obey_commands, app).detach();
  return {};
}

void on_event(framework::App&, framework::RunEvent event) {
  say(event == framework::RunEvent::Ready ? "event: ready" : "event: exit");
}

}  // namespace

int main(int argc, char** argv) {
  fail_setup = argc > 1 && std::string(argv[1]) == "--fail-setup";
  framework::Builder builder;
  builder.manage(std::make_unique<Procs>());
  builder.setup(setup);
  auto context = app_context();
  if (!context || !framework::install_page_channel(builder, *context)) return 2;
  builder.guard_navigations(page_load_guard(context->config.build.app_url));
  auto app = builder.build(std::move(*context));
  if (!app) {
    std::fprintf(stderr, "%s\n", app.error().text.c_str());
    return 2;
  }
  framework::run(std::move(*app), on_event);
}
