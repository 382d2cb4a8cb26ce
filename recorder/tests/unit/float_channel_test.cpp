/*
 * Tests a single-sender channel of float buffers: buffers come out in send order and stay
 * receivable after the sender is released, and only then does the receiver report closed. Sending
 * fails once the receiver is gone, and on a default sender. receive_for waits the full time-out on
 * an open empty channel. Move-assigning a sender closes the channel it replaces. Releasing the
 * sender from another thread wakes a blocked receiver at once.
 */
#include "float_channel.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tallyrec {
namespace {

using namespace std::chrono_literals;

TEST(FloatChannel, BuffersArriveInOrderAndOutliveTheSender) {
  auto [sender, receiver] = make_float_channel();
  FloatBuffer out;
  EXPECT_EQ(receiver.try_receive(out), Receive::empty);
  for (float v : {1.0f, 2.0f, 3.0f}) EXPECT_TRUE(sender.send(FloatBuffer{v, v}));
  // An empty buffer is an ordinary value, not an end marker: it is received as a value before the
  // channel reports closed.
  EXPECT_TRUE(sender.send({}));
  sender.reset();
  for (float v : {1.0f, 2.0f, 3.0f}) {
    ASSERT_EQ(receiver.try_receive(out), Receive::value);
    EXPECT_EQ(out, (FloatBuffer{v, v}));
  }
  ASSERT_EQ(receiver.receive_for(out, 1ms), Receive::value);
  EXPECT_TRUE(out.empty());
  // Closed is reported only after the queue is drained and the sender is gone, by both try_receive
  // and receive_for.
  EXPECT_EQ(receiver.try_receive(out), Receive::closed);
  EXPECT_EQ(receiver.receive_for(out, 1ms), Receive::closed);
}

TEST(FloatChannel, SendFailsOnceTheReceiverIsGone) {
  auto [sender, receiver] = make_float_channel();
  EXPECT_TRUE(sender.send({1.0f}));
  receiver.reset();
  EXPECT_FALSE(sender.send({2.0f}));
  // A default-constructed sender belongs to no channel, so its send returns false.
  EXPECT_FALSE(FloatSender().send({3.0f}));
}

TEST(FloatChannel, ReceiveForTimesOutOnAnOpenEmptyChannel) {
  auto [sender, receiver] = make_float_channel();
  FloatBuffer out;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(receiver.receive_for(out, 30ms), Receive::timeout);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 30ms);
}

TEST(FloatChannel, MovingASenderOverAnotherClosesTheOther) {
  auto [first_sender, first_receiver] = make_float_channel();
  auto [second_sender, second_receiver] = make_float_channel();
  // The assignment drops first_sender's own end, so first_receiver sees closed with nothing
  // queued.
  first_sender = std::move(second_sender);
  FloatBuffer out;
  EXPECT_EQ(first_receiver.try_receive(out), Receive::closed);
  EXPECT_TRUE(first_sender.send({4.0f}));
  ASSERT_EQ(second_receiver.try_receive(out), Receive::value);
  EXPECT_EQ(out, FloatBuffer{4.0f});
}

// A stream thread sends while the capture thread waits; the release of the sender must wake
// the waiting receiver at once rather than at the end of its time-out.
TEST(FloatChannel, CrossThreadSendAndClose) {
  auto [sender, receiver] = make_float_channel();
  constexpr int COUNT = 2000;
  std::thread stream([sender = std::move(sender)]() mutable {
    for (int i = 0; i < COUNT; ++i) {
      sender.send(FloatBuffer(3, static_cast<float>(i)));
      if (i % 500 == 0) std::this_thread::sleep_for(2ms);
    }
    // The pause lets the receiver drain the queue and block in receive_for before the close
    // arrives.
    std::this_thread::sleep_for(50ms);
    sender.reset();
  });
  std::vector<FloatBuffer> received;
  FloatBuffer out;
  Receive got;
  const auto started = std::chrono::steady_clock::now();
  while ((got = receiver.receive_for(out, 10s)) == Receive::value) received.push_back(std::move(out));
  const auto waited = std::chrono::steady_clock::now() - started;
  stream.join();
  EXPECT_EQ(got, Receive::closed);
  EXPECT_LT(waited, 5s) << "the release did not wake the receiver";
  ASSERT_EQ(received.size(), std::size_t{COUNT});
  for (int i = 0; i < COUNT; ++i) EXPECT_EQ(received[i], FloatBuffer(3, static_cast<float>(i))) << i;
}

}  // namespace
}  // namespace tallyrec
