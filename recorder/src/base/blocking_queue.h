// A queue between threads: push never waits, pop waits until an item or the end. Once
// closed, the items already queued are still handed out, then pop reports the end and
// further pushes are refused. A queue built with a spin window has pop watch for an item
// for that long before it sleeps (see spin_wait.h).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "base/spin_wait.h"

namespace tallyrec {

template <class T>
class BlockingQueue {
 public:
  explicit BlockingQueue(std::chrono::microseconds spin_window = {}) : spin_window_(spin_window) {}

  // False once the queue is closed; the item is then dropped.
  bool push(T item) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return false;
      items_.push_back(std::move(item));
      poppable_.store(true, std::memory_order_release);
    }
    ready_.notify_one();
    return true;
  }

  std::optional<T> pop() {
    spin_until([this] { return poppable_.load(std::memory_order_acquire); }, spin_window_);
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return closed_ || !items_.empty(); });
    if (items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    poppable_.store(closed_ || !items_.empty(), std::memory_order_release);
    return item;
  }

  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      poppable_.store(true, std::memory_order_release);
    }
    ready_.notify_all();
  }

 private:
  const std::chrono::microseconds spin_window_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> items_;
  bool closed_ = false;
  std::atomic<bool> poppable_ = false;  // closed, or an item waits: pop would not sleep
};

}  // namespace tallyrec
