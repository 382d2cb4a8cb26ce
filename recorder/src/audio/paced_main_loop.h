// A PulseAudio main loop on a thread of its own, used like libpulse's threaded main loop (one
// recursive lock that callbacks run under, wait and signal), that gathers its wake-ups. A
// record stream arrives in pieces as small as the device's own period (a sink played at low
// latency hands its monitor over every few milliseconds), and each piece would wake the
// thread. While no thread waits for an answer, the loop thread instead sleeps out the rest of
// `interval` since it last woke before it polls again, and takes everything that came
// meanwhile in one wake-up. Nothing is lost: the pieces wait in the connection. Timers still
// fire on time, and another thread that has held the lock (to make a request), a thread that
// waits for an answer, or stop() ends such a sleep at once, so requests are sent and answers
// taken as fast as without pacing.
// Only the PulseAudio backend includes this header.
#pragma once

#include <poll.h>
#include <pulse/mainloop.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace tallyrec::audio {

class PacedMainLoop {
 public:
  using Clock = std::chrono::steady_clock;

  // Null when libpulse cannot create a main loop. An interval of zero turns pacing off.
  static std::unique_ptr<PacedMainLoop> create(Clock::duration interval);
  // Stops the thread if it runs. Not on the loop thread.
  ~PacedMainLoop();
  PacedMainLoop(const PacedMainLoop&) = delete;
  PacedMainLoop& operator=(const PacedMainLoop&) = delete;

  pa_mainloop_api* api() { return pa_mainloop_get_api(loop_); }

  // Starts the loop thread; false when it cannot be started.
  bool start();
  // Without the lock, not on the loop thread: ends the loop and waits for its thread.
  void stop();

  // Recursive; callbacks run with it held.
  void lock() { mutex_.lock(); }
  void unlock();
  // With the lock held once: releases it until signal() is called (or spuriously), then takes
  // it again. While a thread waits here, the loop thread does not pace.
  void wait();
  // Wakes every thread in wait().
  void signal() { answered_.notify_all(); }
  // On the loop thread (in a callback): takes what arrives during the next interval at once,
  // for the answer to a request the callback has just made.
  void hurry() { hurried_until_ = Clock::now() + interval_; }

 private:
  PacedMainLoop(pa_mainloop* loop, Clock::duration interval);
  void run();
  static int poll_unlocked(struct pollfd* fds, unsigned long count, int timeout_ms, void* self);
  // On the loop thread, with the lock held once: sleeps until an interval after the last
  // wake-up, or `deadline` when it comes first, unless another thread has held the lock since
  // the last poll, waits, or stops the loop, or a callback has hurried the loop.
  void pace(const Clock::time_point* deadline);

  pa_mainloop* loop_;
  const Clock::duration interval_;
  std::recursive_mutex mutex_;
  std::condition_variable_any answered_;  // signal() to wait()
  std::condition_variable_any unpaced_;   // a waiter came or the loop stops: end the sleep
  std::thread::id loop_thread_;
  int waiters_ = 0;
  bool poked_ = false;  // another thread held the lock since the last poll
  bool stopping_ = false;
  Clock::time_point woke_at_{};
  Clock::time_point hurried_until_{};
  std::thread thread_;
};

}  // namespace tallyrec::audio
