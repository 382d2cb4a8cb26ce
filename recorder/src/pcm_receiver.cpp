#include "pcm_receiver.h"

#include <deque>
#include <mutex>

namespace tallyrec {

struct PcmChannelState {
  explicit PcmChannelState(std::size_t max_chunks) : capacity(max_chunks) {}

  // Takes the kept wake-up call, if any; the caller runs it after releasing the lock.
  std::move_only_function<void()> take_wake() { return std::exchange(wake, nullptr); }

  const std::size_t capacity;
  std::mutex mutex;
  std::deque<PcmChunk> chunks;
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
      wake = state_->take_wake();
    }
    if (wake) wake();
  }

  bool try_send(PcmChunk chunk) override {
    std::move_only_function<void()> wake;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->receiver_gone || state_->chunks.size() >= state_->capacity) return false;
      state_->chunks.push_back(std::move(chunk));
      wake = state_->take_wake();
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
  std::move_only_function<void()> unused_wake;  // released after the lock, never run
  std::lock_guard lock(state_->mutex);
  state_->receiver_gone = true;
  state_->chunks.clear();
  unused_wake = state_->take_wake();
}

PcmReceiver::Poll PcmReceiver::try_receive(PcmChunk& chunk) {
  std::lock_guard lock(state_->mutex);
  if (state_->chunks.empty()) return state_->sender_gone ? Poll::closed : Poll::empty;
  chunk = std::move(state_->chunks.front());
  state_->chunks.pop_front();
  return Poll::chunk;
}

void PcmReceiver::when_ready(std::move_only_function<void()> wake) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->chunks.empty() && !state_->sender_gone) {
      state_->wake = std::move(wake);
      return;
    }
  }
  wake();
}

std::pair<std::unique_ptr<PcmSender>, PcmReceiver> make_pcm_channel(std::size_t capacity) {
  auto state = std::make_shared<PcmChannelState>(capacity);
  return {std::make_unique<ChannelSender>(state), PcmReceiver(state)};
}

}  // namespace tallyrec
