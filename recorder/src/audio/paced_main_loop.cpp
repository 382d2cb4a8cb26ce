/*
 * Runs the libpulse main loop on its own thread and adds pacing to it. run() holds the recursive
 * lock for the loop's whole life, and every iteration polls through poll_unlocked. poll_unlocked
 * first sleeps in pace() under the lock, then releases the lock only around the real poll(). Other
 * threads wake a pacing sleep through unpaced_: by unlocking (poked_), by waiting for an answer
 * (waiters_), or by stopping (stopping_).
 */
#include "audio/paced_main_loop.h"

#include <pthread.h>

#include <system_error>

namespace tallyrec::audio {
namespace {

// What is left of `deadline` for poll(), rounded up so that a timer is never polled early.
int milliseconds_until(PacedMainLoop::Clock::time_point deadline) {
  auto left = deadline - PacedMainLoop::Clock::now();
  if (left <= PacedMainLoop::Clock::duration::zero()) return 0;
  // Example: 2.3 ms left gives 3, so poll() never returns before a timer is due.
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

}  // namespace

std::unique_ptr<PacedMainLoop> PacedMainLoop::create(Clock::duration interval) {
  pa_mainloop* loop = pa_mainloop_new();
  if (!loop) return nullptr;
  return std::unique_ptr<PacedMainLoop>(new PacedMainLoop(loop, interval));
}

PacedMainLoop::PacedMainLoop(pa_mainloop* loop, Clock::duration interval) : loop_(loop), interval_(interval) {
  // Every iteration now polls through poll_unlocked, which is where pacing happens and where the
  // lock is released.
  pa_mainloop_set_poll_func(loop_, poll_unlocked, this);
}

PacedMainLoop::~PacedMainLoop() {
  stop();
  pa_mainloop_free(loop_);
}

bool PacedMainLoop::start() {
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    return false;
  }
  pthread_setname_np(thread_.native_handle(), "pulse-loop");
  return true;
}

void PacedMainLoop::stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard guard(mutex_);
    // It is set under the lock, so pace()'s predicate sees it on its next check.
    stopping_ = true;
    pa_mainloop_quit(loop_, 0);  // also wakes a poll in progress
    unpaced_.notify_all();
  }
  thread_.join();
}

void PacedMainLoop::unlock() {
  // Only another thread's unlock counts as a request; callbacks unlocking on the loop thread must
  // not cut the sleep short.
  if (std::this_thread::get_id() != loop_thread_) {
    poked_ = true;
    unpaced_.notify_all();
  }
  mutex_.unlock();
}

void PacedMainLoop::wait() {
  // Adopts the one level the caller holds. The condition variable then releases exactly that
  // level, and release() hands it back without unlocking.
  std::unique_lock held(mutex_, std::adopt_lock);
  ++waiters_;
  // A loop thread sleeping in pace() must poll at once, or the answer would wait up to a whole
  // interval.
  unpaced_.notify_all();
  answered_.wait(held);
  --waiters_;
  held.release();
}

void PacedMainLoop::run() {
  std::lock_guard guard(mutex_);
  loop_thread_ = std::this_thread::get_id();
  woke_at_ = Clock::now();
  // With blocking on, iterate returns negative after pa_mainloop_quit or an error, which ends the
  // thread with the lock released.
  while (pa_mainloop_iterate(loop_, 1, nullptr) >= 0) {
  }
}

int PacedMainLoop::poll_unlocked(struct pollfd* fds, unsigned long count, int timeout_ms, void* self) {
  auto* loop = static_cast<PacedMainLoop*>(self);
  // The deadline is fixed before pacing, so the sleep uses up part of the timer's wait. Example:
  // with a 50 ms timeout and a 30 ms pace, poll() gets 20 ms.
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  loop->pace(timeout_ms >= 0 ? &deadline : nullptr);
  loop->poked_ = false;  // what was asked until now is seen by this poll
  int timeout = timeout_ms >= 0 ? milliseconds_until(deadline) : -1;
  loop->mutex_.unlock();
  int ready = ::poll(fds, count, timeout);
  loop->mutex_.lock();
  loop->woke_at_ = Clock::now();
  return ready;
}

void PacedMainLoop::pace(const Clock::time_point* deadline) {
  // After hurry(), any wake-up before hurried_until_ polls without sleeping, so the answer is
  // taken as soon as it arrives.
  if (interval_ <= Clock::duration::zero() || woke_at_ < hurried_until_) return;
  Clock::time_point until = woke_at_ + interval_;
  if (deadline && *deadline < until) until = *deadline;
  std::unique_lock held(mutex_, std::adopt_lock);
  unpaced_.wait_until(held, until, [this] { return waiters_ > 0 || poked_ || stopping_; });
  held.release();
}

}  // namespace tallyrec::audio
