/*
 * A bounded chunk queue shared by one ChannelSender and one PcmReceiver through PcmChannelState,
 * whose fields are touched only under its mutex. The sender pushes and, once the stored wish is
 * met, takes the kept wake-up and runs it outside the lock. The receiver pops with try_receive and
 * registers its next wake-up with when_ready. Each side's destructor marks that side gone: the
 * sender's may still wake the receiver, while the receiver's empties the queue so later offers
 * fail.
 */
#include "pcm_receiver.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace tallyrec {

struct PcmChannelState {
  explicit PcmChannelState(std::size_t max_chunks) : capacity(max_chunks) {}

  // Full or closed also count as ready, so a waiter asking for more bytes than the channel can
  // hold is still woken.
  bool ready() const { return queued_bytes >= wake_bytes || chunks.size() >= capacity || sender_gone; }

  // Takes the kept wake-up call once the waiter's wish is met; the caller runs it after
  // releasing the lock.
  std::move_only_function<void()> take_wake_if_ready() { return ready() ? std::exchange(wake, nullptr) : nullptr; }

  const std::size_t capacity;
  std::mutex mutex;
  std::deque<PcmChunk> chunks;
  std::size_t queued_bytes = 0;
  // Stays at the last when_ready value; at least 1, so an empty open channel is never ready.
  std::size_t wake_bytes = 1;
  bool sender_gone = false;
  bool receiver_gone = false;
  std::move_only_function<void()> wake;
};

namespace {

class ChannelSender final : public PcmSender {
 public:
  explicit ChannelSender(std::shared_ptr<PcmChannelState> state) : state_(std::move(state)) {}

  ~ChannelSender() override {
    std::move_only_function<void()> wake;
    {
      std::lock_guard lock(state_->mutex);
      state_->sender_gone = true;
      wake = state_->take_wake_if_ready();
    }
    if (wake) wake();
  }

  bool try_send(PcmChunk chunk) override {
    std::move_only_function<void()> wake;
    {
      std::lock_guard lock(state_->mutex);
      // Returns false without queueing or waiting when the receiver is gone or the chunk count is
      // at capacity.
      if (state_->receiver_gone || state_->chunks.size() >= state_->capacity) return false;
      state_->queued_bytes += chunk.size();
      state_->chunks.push_back(std::move(chunk));
      wake = state_->take_wake_if_ready();
    }
    if (wake) wake();
    return true;
  }

 private:
  std::shared_ptr<PcmChannelState> state_;
};

}  // namespace

PcmReceiver::PcmReceiver(std::shared_ptr<PcmChannelState> state) : state_(std::move(state)) {}

PcmReceiver::~PcmReceiver() {
  if (!state_) return;  // moved from
  // Declared before the lock guard, so the taken callback is destroyed only after the lock is
  // released.
  std::move_only_function<void()> unused_wake;  // released after the lock, never run
  std::lock_guard lock(state_->mutex);
  state_->receiver_gone = true;
  state_->chunks.clear();
  unused_wake = std::exchange(state_->wake, nullptr);
}

PcmReceiver::Poll PcmReceiver::try_receive(PcmChunk& chunk) {
  std::lock_guard lock(state_->mutex);
  if (state_->chunks.empty()) return state_->sender_gone ? Poll::closed : Poll::empty;
  chunk = std::move(state_->chunks.front());
  state_->chunks.pop_front();
  // Keeps queued_bytes equal to the sum of the queued chunk sizes, which ready() compares with
  // wake_bytes.
  state_->queued_bytes -= chunk.size();
  return Poll::chunk;
}

void PcmReceiver::when_ready(std::size_t min_bytes, std::move_only_function<void()> wake) {
  {
    std::lock_guard lock(state_->mutex);
    // A min_bytes of 0 is raised to 1; otherwise an empty open channel would count as ready.
    state_->wake_bytes = std::max<std::size_t>(min_bytes, 1);
    if (!state_->ready()) {
      state_->wake = std::move(wake);
      return;
    }
  }
  // Run outside the lock, so a wake that calls try_receive or when_ready again does not block on
  // the mutex.
  wake();
}

std::pair<std::unique_ptr<PcmSender>, PcmReceiver> make_pcm_channel(std::size_t capacity) {
  auto state = std::make_shared<PcmChannelState>(capacity);
  return {std::make_unique<ChannelSender>(state), PcmReceiver(state)};
}

}  // namespace tallyrec
