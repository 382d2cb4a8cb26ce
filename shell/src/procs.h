// The shell's managed state: the two child processes it owns from their start until its exit.
// Each slot has a mutex of its own; no code holds both, and where one step uses both slots the
// server's is taken and released before the recorder's.
#pragma once

#include <mutex>
#include <optional>
#include <utility>

#include "child_handle.h"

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

}  // namespace orvane
