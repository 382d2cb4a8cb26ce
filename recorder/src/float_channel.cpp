/*
 * Implements the channel as a mutex-guarded deque that both ends share through one shared_ptr.
 * Each end gives up its side by clearing its alive flag under the lock and dropping its pointer,
 * whether through reset, move-assignment or its destructor. The sender appends and wakes one
 * waiter. The receiver takes buffers from the front. A default-built or moved-from end holds no
 * queue and acts as already closed.
 */
#include "float_channel.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace tallyrec {
namespace detail {

// Both flags start true, and each is cleared by its end's reset. Neither is ever set back, so once
// an end is gone it stays gone.
struct FloatQueue {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<FloatBuffer> buffers;
  bool sender_alive = true;
  bool receiver_alive = true;
};

}  // namespace detail

FloatSender::FloatSender(std::shared_ptr<detail::FloatQueue> queue) : queue_(std::move(queue)) {}

FloatSender& FloatSender::operator=(FloatSender&& other) noexcept {
  // Without this check a self-move would reset the queue and then move the now-empty pointer into
  // itself, losing the channel.
  if (this != &other) {
    reset();
    queue_ = std::move(other.queue_);
  }
  return *this;
}

FloatSender::~FloatSender() { reset(); }

bool FloatSender::send(FloatBuffer buffer) const {
  if (!queue_) return false;
  {
    std::lock_guard lock(queue_->mutex);
    // Once the receiver has reset, the buffer is dropped here and never queued.
    if (!queue_->receiver_alive) return false;
    queue_->buffers.push_back(std::move(buffer));
  }
  queue_->ready.notify_one();
  return true;
}

void FloatSender::reset() {
  if (!queue_) return;
  {
    std::lock_guard lock(queue_->mutex);
    queue_->sender_alive = false;
  }
  // Every waiter is woken so that a receive_for blocked on an empty queue returns closed at once
  // instead of waiting out its timeout.
  queue_->ready.notify_all();
  queue_.reset();
}

FloatReceiver::FloatReceiver(std::shared_ptr<detail::FloatQueue> queue) : queue_(std::move(queue)) {}

FloatReceiver& FloatReceiver::operator=(FloatReceiver&& other) noexcept {
  if (this != &other) {
    reset();
    queue_ = std::move(other.queue_);
  }
  return *this;
}

FloatReceiver::~FloatReceiver() { reset(); }

Receive FloatReceiver::try_receive(FloatBuffer& out) {
  if (!queue_) return Receive::closed;
  std::lock_guard lock(queue_->mutex);
  if (!queue_->buffers.empty()) {
    out = std::move(queue_->buffers.front());
    queue_->buffers.pop_front();
    return Receive::value;
  }
  // Buffers queued before the sender left are still delivered; closed is reported only once the
  // deque is empty.
  return queue_->sender_alive ? Receive::empty : Receive::closed;
}

Receive FloatReceiver::receive_for(FloatBuffer& out, std::chrono::milliseconds timeout) {
  if (!queue_) return Receive::closed;
  std::unique_lock lock(queue_->mutex);
  // The predicate also covers spurious wakeups. The wait ends early either on a new buffer or on
  // the sender's release.
  queue_->ready.wait_for(lock, timeout, [&] { return !queue_->buffers.empty() || !queue_->sender_alive; });
  if (!queue_->buffers.empty()) {
    out = std::move(queue_->buffers.front());
    queue_->buffers.pop_front();
    return Receive::value;
  }
  return queue_->sender_alive ? Receive::timeout : Receive::closed;
}

void FloatReceiver::reset() {
  if (!queue_) return;
  {
    std::lock_guard lock(queue_->mutex);
    queue_->receiver_alive = false;
    // The sender may keep the queue alive after the receiver is gone, so queued audio is freed
    // here rather than with the queue.
    queue_->buffers.clear();
  }
  queue_.reset();
}

std::pair<FloatSender, FloatReceiver> make_float_channel() {
  auto queue = std::make_shared<detail::FloatQueue>();
  return {FloatSender(queue), FloatReceiver(queue)};
}

}  // namespace tallyrec
