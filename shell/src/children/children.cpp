#include "children/children.h"

#include <optional>
#include <string>
#include <system_error>

#include "children/command.h"
#include "framework/fd_watch.h"
#include "framework/log.h"
#include "path_quote.h"

namespace orvane {
namespace {

// True when the path's metadata can be read; any failure counts as missing.
bool path_exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// A child that could not be started is simply not there.
std::optional<ChildHandle> start(const ChildCommand& command) {
  auto child = spawn_child(command);
  if (!child) return std::nullopt;
  return std::move(*child);
}

// Holds `child` in `slot` and has it reaped as soon as it ends by itself. Should the watch not
// be set up, a child that ends early stays a zombie until the shell exits; nothing else changes.
void hold(ChildSlot& slot, std::optional<ChildHandle> child) {
  if (child) (void)framework::watch_readable(child->pidfd(), [&slot] { slot.reap_ended(); });
  slot.put(std::move(child));
}

void kill_held_child(ChildSlot& slot) {
  if (const auto child = slot.take()) child->kill();
}

}  // namespace

Procs& procs_state(const framework::App& app) { return app.state<Procs>(); }

std::filesystem::path resource_base_dir(const framework::App& app) {
  const auto folder = app.resource_dir();
  if (!folder) framework::fatal("resource dir: " + folder.error().text);
  return *folder / "extra";
}

void start_node_server(framework::App& app) {
  const auto extra = resource_base_dir(app);
  const ServerFiles files = server_files(extra);
  if (!path_exists(files.script) || !path_exists(files.program)) {
    framework::log_error("[orvane] backend ou node ausentes em " + quoted_path(extra));
    return;
  }
  hold(procs_state(app).server, start(node_server_command(extra, shell_environment())));
}

void start_recorder(framework::App& app) {
  const auto extra = resource_base_dir(app);
  if (!path_exists(recorder_program(extra))) {
    framework::log_error("[orvane] tallyrec ausente");
    return;
  }
  hold(procs_state(app).recorder, start(recorder_command(extra, shell_environment())));
}

void kill_children(framework::App& app) {
  Procs& procs = procs_state(app);
  kill_held_child(procs.server);
  kill_held_child(procs.recorder);
}

}  // namespace orvane
