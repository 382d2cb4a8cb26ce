// Waiting on the event loop for a descriptor to become readable: the handler runs once, on the
// main thread, when the descriptor is readable or hung up (a process descriptor: when that
// process has ended). The watch keeps a duplicate of the descriptor, so the caller may close
// its own at any time. Main thread only.
#pragma once

#include <functional>

#include "framework/error.h"

namespace orvane::framework {

// An error when the descriptor cannot be duplicated; nothing is watched then.
Result<void> watch_readable(int fd, std::function<void()> handler);

}  // namespace orvane::framework
