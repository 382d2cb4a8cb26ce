/*
 * Runs a handler once on the main loop when a descriptor becomes readable, hangs up or errors. The
 * watch holds its own duplicate of the descriptor and a heap record. GLib's destroy callback
 * closes the duplicate and frees the record after the one run.
 */
#include "framework/fd_watch.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace orvane::framework {
namespace {

struct Watch {
  int fd;
  std::function<void()> handler;
};

int on_ready(int, GIOCondition, void* data) {
  static_cast<Watch*>(data)->handler();
  // Removing the source makes GLib call release, which closes the duplicate and deletes the
  // record.
  return G_SOURCE_REMOVE;
}

void release(void* data) {
  auto* watch = static_cast<Watch*>(data);
  ::close(watch->fd);
  delete watch;
}

}  // namespace

Result<void> watch_readable(int fd, std::function<void()> handler) {
  // F_DUPFD_CLOEXEC gives a duplicate that child processes do not inherit, so the caller may close
  // the original freely.
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return fail(std::string("cannot watch the descriptor: ") + std::strerror(errno));
  const auto condition = static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR);
  g_unix_fd_add_full(G_PRIORITY_DEFAULT, own, condition, on_ready, new Watch{own, std::move(handler)}, release);
  return {};
}

}  // namespace orvane::framework
