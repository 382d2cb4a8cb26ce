// A started child process and how it is started. ChildHandle holds one child through its
// process file descriptor (pidfd): a signal sent through the pidfd reaches that child only, never
// an unrelated process that later got its pid, also once the child has been reaped. Destroying
// the handle closes the pidfd and nothing more: the child keeps running. spawn_child starts a
// child from a ChildCommand, detached from the shell: a session of its own (no controlling
// terminal), default signal dispositions, an empty signal mask, the shell's standard input,
// standard output and error on /dev/null, and no other descriptor of the shell. A program that
// cannot be run leaves no child behind; the start never waits for one.
#pragma once

#include <sys/types.h>

#include <expected>
#include <system_error>

#include "children/command.h"

namespace orvane {

class ChildHandle {
 public:
  // Takes ownership of `pidfd`, a process file descriptor that refers to the child `pid`.
  ChildHandle(pid_t pid, int pidfd) noexcept;
  ChildHandle(ChildHandle&& other) noexcept;
  ChildHandle& operator=(ChildHandle&& other) noexcept;
  ChildHandle(const ChildHandle&) = delete;
  ChildHandle& operator=(const ChildHandle&) = delete;
  ~ChildHandle();

  pid_t pid() const noexcept { return pid_; }
  // Readable once the child has ended; -1 for a handle that was moved from.
  int pidfd() const noexcept { return pidfd_; }

  // Sends SIGKILL through the pidfd and returns at once, without waiting for the child. A child
  // that has already ended is left as it is; the result is of no use to the caller.
  void kill() const noexcept;

  // Collects the child's exit status when it has ended, without waiting, so that it leaves no
  // zombie: true when this call reaped it; false while it runs (or when it was reaped before).
  bool reap() const noexcept;

 private:
  void close() noexcept;

  pid_t pid_;
  int pidfd_;
};

std::expected<ChildHandle, std::error_code> spawn_child(const ChildCommand& command);

}  // namespace orvane
