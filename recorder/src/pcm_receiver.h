// The PCM channel of one recording: make_pcm_channel gives the capture thread's PcmSender and
// the streaming session's PcmReceiver. The channel holds at most `capacity` chunks; once the
// sender is gone the receiver still gets every chunk queued before, then the end of the audio.
// Waiting is by callback, so the receiving side can sit in an asynchronous task holding no lock.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

#include "pcm_channel.h"

namespace tallyrec {

struct PcmChannelState;

class PcmReceiver {
 public:
  enum class Poll { chunk, empty, closed };

  explicit PcmReceiver(std::shared_ptr<PcmChannelState> state);
  PcmReceiver(PcmReceiver&&) noexcept = default;
  PcmReceiver& operator=(PcmReceiver&&) noexcept = default;
  // Chunks offered afterwards are dropped.
  ~PcmReceiver();

  // Poll::chunk moves the oldest queued chunk into `chunk`; Poll::closed: the sender is gone
  // and nothing is left; Poll::empty: neither yet.
  Poll try_receive(PcmChunk& chunk);
  // Calls `wake` once, as soon as at least `min_bytes` of PCM are queued, the channel is full
  // or the sender is gone: at once on this thread if that is already so, else on the sender's
  // thread. One `wake` at a time. A receiver that only acts on whole frames asks for what its
  // frame lacks, so the sender wakes it once per frame rather than once per chunk.
  void when_ready(std::size_t min_bytes, std::move_only_function<void()> wake);

 private:
  std::shared_ptr<PcmChannelState> state_;
};

std::pair<std::unique_ptr<PcmSender>, PcmReceiver> make_pcm_channel(std::size_t capacity);

}  // namespace tallyrec
