// children/: the two programs the shell starts and ends (command.h what each is started with,
// env_local.h the back-end's .env.local, process.h the spawn and the pidfd handle; this header
// the two slots with their start and kill).
//
// The shell's two children: the back-end server and the recorder, started once each during
// set-up (a missing program is reported on standard error, a failed start is passed over in
// silence) and held in Procs, the shell's managed state, until the final exit event, which kills
// the server and then the recorder. Nothing else ends them; a shell that dies without that event
// (SIGKILL) leaves them running. A child that ends by itself is reaped at once and its slot
// emptied. Each slot has a mutex of its own; no code holds both, and where one step uses both
// slots the server's is taken and released before the recorder's.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>

#include "children/process.h"
#include "framework/app.h"

namespace orvane {

// A mutex around an optional child process.
class ChildSlot {
 public:
  // Stores `child` (or nothing); a handle the slot held before is destroyed, its process left running.
  void put(std::optional<ChildHandle> child) {
    std::lock_guard lock(mutex_);
    child_ = std::move(child);
  }

  // Reaps the held child if it has ended; the slot is then empty, so the kill at exit reaches
  // nothing.
  void reap_ended() {
    std::lock_guard lock(mutex_);
    if (child_ && child_->reap()) child_.reset();
  }

  // Takes the content out, leaving the slot empty.
  std::optional<ChildHandle> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(child_, std::nullopt);
  }

 private:
  std::mutex mutex_;
  std::optional<ChildHandle> child_;
};

struct Procs {
  ChildSlot server;    // the back-end server (node running server.js)
  ChildSlot recorder;  // tallyrec
};

// Fatal "state() called before manage() for orvane::Procs" when Procs was never registered.
Procs& procs_state(const framework::App& app);

// The application's resource folder joined with "extra"; a fatal error when the resource
// folder cannot be determined.
std::filesystem::path resource_base_dir(const framework::App& app);

void start_node_server(framework::App& app);
void start_recorder(framework::App& app);

// SIGKILL to the server, then to the recorder, each through its pidfd and without waiting;
// their slots are left empty.
void kill_children(framework::App& app);

}  // namespace orvane
