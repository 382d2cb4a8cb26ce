/*
 * Wraps a pidfd: moves hand it over and leave -1 behind, so only one handle ever closes it.
 */
#include "child_handle.h"

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

namespace orvane {

ChildHandle::ChildHandle(pid_t pid, int pidfd) noexcept : pid_(pid), pidfd_(pidfd) {}

ChildHandle::ChildHandle(ChildHandle&& other) noexcept
    : pid_(other.pid_), pidfd_(std::exchange(other.pidfd_, -1)) {}

ChildHandle& ChildHandle::operator=(ChildHandle&& other) noexcept {
  if (this != &other) {
    // Closes this handle's own pidfd first, so it is not leaked.
    close();
    pid_ = other.pid_;
    pidfd_ = std::exchange(other.pidfd_, -1);
  }
  return *this;
}

ChildHandle::~ChildHandle() { close(); }

void ChildHandle::kill() const noexcept {
  if (pidfd_ >= 0) syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
}

bool ChildHandle::reap() const noexcept {
  if (pidfd_ < 0) return false;
  siginfo_t info{};
  const int rc = ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_), &info, WEXITED | WNOHANG);
  // With WNOHANG a child still running leaves si_pid at 0, so true means the child ended and was
  // reaped now.
  return rc == 0 && info.si_pid != 0;
}

void ChildHandle::close() noexcept {
  if (pidfd_ >= 0) ::close(std::exchange(pidfd_, -1));
}

}  // namespace orvane
