// The channel from one capture stream's audio thread to the capture thread: unbounded,
// first in first out, carrying 16 kHz mono float buffers. A send never blocks and fails only
// when the receiving end is gone; the receiver sees "closed" once the sending end is released
// and every queued buffer has been taken.
#pragma once

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

namespace tallyrec {

using FloatBuffer = std::vector<float>;

namespace detail { struct FloatQueue; }

enum class Receive { value, empty, timeout, closed };

class FloatSender {
 public:
  FloatSender() = default;
  explicit FloatSender(std::shared_ptr<detail::FloatQueue> queue);
  FloatSender(FloatSender&&) noexcept = default;
  FloatSender& operator=(FloatSender&& other) noexcept;
  ~FloatSender();

  // False when the receiving end is gone (the buffer is dropped).
  bool send(FloatBuffer buffer) const;
  void reset();

 private:
  std::shared_ptr<detail::FloatQueue> queue_;
};

class FloatReceiver {
 public:
  FloatReceiver() = default;
  explicit FloatReceiver(std::shared_ptr<detail::FloatQueue> queue);
  FloatReceiver(FloatReceiver&&) noexcept = default;
  FloatReceiver& operator=(FloatReceiver&& other) noexcept;
  ~FloatReceiver();

  // value (into `out`), empty or closed; never waits.
  Receive try_receive(FloatBuffer& out);
  // value, timeout or closed; waits at most `timeout`.
  Receive receive_for(FloatBuffer& out, std::chrono::milliseconds timeout);
  void reset();

 private:
  std::shared_ptr<detail::FloatQueue> queue_;
};

std::pair<FloatSender, FloatReceiver> make_float_channel();

}  // namespace tallyrec
