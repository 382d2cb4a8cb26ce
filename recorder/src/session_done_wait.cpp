/*
 * Polls the one-shot "done" receiver without blocking, sleeping `poll` between looks, and answers
 * whether its value came before the deadline.
 */
#include "session_done_wait.h"

#include <optional>
#include <thread>

namespace tallyrec {

bool wait_for_session_done(DoneReceiver receiver, std::chrono::milliseconds wait, std::chrono::milliseconds poll) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + wait;
  std::optional<DoneReceiver> held(std::move(receiver));
  // With `wait` zero or negative the loop never runs, so the result is false even when the value
  // is already there.
  while (Clock::now() < deadline) {
    if (held && held->wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
      try {
        held->get();
        return true;
      } catch (...) {
        held.reset();  // closed without a value: nothing can arrive any more
      }
    }
    std::this_thread::sleep_for(poll);
  }
  return false;
}

}  // namespace tallyrec
