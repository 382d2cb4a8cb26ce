// Work handed to the main thread from any thread, as messages of the GLib main loop: run on
// the main thread in the order posted. Once closed (the event loop has ended) every pending
// and later message is dropped without being run.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace orvane::framework {

class MainQueue {
 public:
  MainQueue() = default;
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;

  // False when the queue is closed; `task` is then dropped.
  bool post(std::function<void()> task);

  // Main thread only, after the event loop has ended: drops what is pending, refuses the rest.
  void close();

 private:
  static int drain(void* self);

  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  unsigned wake_source_ = 0;  // the pending GLib source that drains the queue, 0 when none
  bool closed_ = false;
};

}  // namespace orvane::framework
