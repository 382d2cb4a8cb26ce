// One started child process, held through its process file descriptor (pidfd). A signal sent
// through the pidfd reaches that child only, never an unrelated process that later got its pid.
// Destroying the handle closes the pidfd and nothing more: the child keeps running.
#pragma once

#include <sys/types.h>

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

  // Sends SIGKILL through the pidfd and returns at once, without waiting for the child. A child
  // that has already ended is left as it is; the result is of no use to the caller.
  void kill() const noexcept;

 private:
  void close() noexcept;

  pid_t pid_;
  int pidfd_;
};

}  // namespace orvane
