// A queue between threads: push never waits, pop waits until an item or the end. Once
// closed, the items already queued are still handed out, then pop reports the end and
// further pushes are refused.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace tallyrec {

template <class T>
class BlockingQueue {
 public:
  // False once the queue is closed; the item is then dropped.
  bool push(T item) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return false;
      items_.push_back(std::move(item));
    }
    ready_.notify_one();
    return true;
  }

  std::optional<T> pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return closed_ || !items_.empty(); });
    if (items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    return item;
  }

  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> items_;
  bool closed_ = false;
};

}  // namespace tallyrec
