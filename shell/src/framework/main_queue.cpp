/*
 * Lets any thread queue work for the GLib main thread under one mutex. At most one idle source is
 * pending at a time, and it drains the whole queue in one go.
 */
#include "framework/main_queue.h"

#include <glib.h>

#include <utility>

namespace orvane::framework {

bool MainQueue::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  tasks_.push_back(std::move(task));
  // A nonzero source means a drain is already due and will pick this task up, so no second source
  // is added.
  if (wake_source_ == 0) wake_source_ = g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::drain, this, nullptr);
  return true;
}

void MainQueue::close() {
  // Declared before the lock, it is destroyed after the unlock, so the tasks' destructors run
  // outside the mutex.
  std::deque<std::function<void()>> dropped;
  std::lock_guard lock(mutex_);
  closed_ = true;
  if (wake_source_ != 0) g_source_remove(std::exchange(wake_source_, 0));
  dropped.swap(tasks_);
}

int MainQueue::drain(void* self) {
  auto* queue = static_cast<MainQueue*>(self);
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard lock(queue->mutex_);
    // Cleared under the lock, so a task that posts while the drain runs schedules a fresh drain.
    queue->wake_source_ = 0;
    tasks.swap(queue->tasks_);
  }
  // Tasks run unlocked, so they may post freely.
  for (auto& task : tasks) task();
  return G_SOURCE_REMOVE;
}

}  // namespace orvane::framework
