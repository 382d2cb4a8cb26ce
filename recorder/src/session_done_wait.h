// The stop request's wait for the streaming task's "done" signal: the receiver is looked at
// every `poll` until the value arrives or `wait` has passed. A channel closed without a
// value (a broken promise) can bring nothing more, so the wait then lasts to the deadline.
#pragma once

#include <chrono>

#include "shared_state.h"

namespace tallyrec {

// True when the "done" value arrived before the deadline. The receiver is released either way.
bool wait_for_session_done(DoneReceiver receiver, std::chrono::milliseconds wait, std::chrono::milliseconds poll);

}  // namespace tallyrec
