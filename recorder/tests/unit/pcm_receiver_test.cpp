/*
 * Tests a bounded channel of PCM byte chunks whose capacity counts chunks. try_send returns false
 * and drops the chunk when the queue is full or the receiver is gone. Queued chunks outlive the
 * sender, and then try_receive reports closed. when_ready takes a byte count and a callback, and
 * the callback runs once. It runs at once on the calling thread if the condition already holds.
 * Otherwise it runs on the sending thread when enough bytes are queued, the queue fills, or the
 * sender goes.
 */
#include "pcm_receiver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tallyrec {
namespace {

// Every chunk is 4 bytes, so the byte counts asked of when_ready below are multiples of 4.
PcmChunk chunk_of(std::uint8_t value) { return PcmChunk(4, value); }

TEST(PcmChannel, QueuedChunksOutliveTheSenderThenTheEndIsSeen) {
  auto [sender, receiver] = make_pcm_channel(3);
  EXPECT_TRUE(sender->try_send(chunk_of(1)));
  EXPECT_TRUE(sender->try_send(chunk_of(2)));
  sender.reset();
  PcmChunk chunk;
  ASSERT_EQ(receiver.try_receive(chunk), PcmReceiver::Poll::chunk);
  EXPECT_EQ(chunk, chunk_of(1));
  ASSERT_EQ(receiver.try_receive(chunk), PcmReceiver::Poll::chunk);
  EXPECT_EQ(chunk, chunk_of(2));
  EXPECT_EQ(receiver.try_receive(chunk), PcmReceiver::Poll::closed);
}

TEST(PcmChannel, DropsChunksWhenFullOrWhenTheReceiverIsGone) {
  auto channel = make_pcm_channel(2);
  auto& sender = channel.first;
  EXPECT_TRUE(sender->try_send(chunk_of(1)));
  EXPECT_TRUE(sender->try_send(chunk_of(2)));
  // At capacity 2 the third chunk is dropped; taking chunk 1 frees room for chunk 4, so 2 then 4
  // come out.
  EXPECT_FALSE(sender->try_send(chunk_of(3)));
  PcmChunk chunk;
  EXPECT_EQ(channel.second.try_receive(chunk), PcmReceiver::Poll::chunk);
  EXPECT_TRUE(sender->try_send(chunk_of(4)));  // room again
  EXPECT_EQ(channel.second.try_receive(chunk), PcmReceiver::Poll::chunk);
  EXPECT_EQ(chunk, chunk_of(2));
  EXPECT_EQ(channel.second.try_receive(chunk), PcmReceiver::Poll::chunk);
  EXPECT_EQ(chunk, chunk_of(4));
  EXPECT_EQ(channel.second.try_receive(chunk), PcmReceiver::Poll::empty);
  { PcmReceiver gone = std::move(channel.second); }
  EXPECT_FALSE(sender->try_send(chunk_of(5)));
}

TEST(PcmChannel, WakesTheWaiterOnceWhenAChunkArrivesOrTheSenderGoes) {
  auto [sender, receiver] = make_pcm_channel(2);
  std::atomic<int> wakes = 0;
  std::thread::id woken_on;
  receiver.when_ready(1, [&] {
    woken_on = std::this_thread::get_id();
    ++wakes;
  });
  EXPECT_EQ(wakes, 0);
  std::thread capture([&sender] {
    sender->try_send(chunk_of(1));
    sender->try_send(chunk_of(2));
  });
  const auto capture_id = capture.get_id();
  capture.join();
  // Two sends but one wake: the callback fires once and is not kept.
  EXPECT_EQ(wakes, 1);
  // The wake ran inside try_send on the sending thread, not on the receiver's.
  EXPECT_EQ(woken_on, capture_id);

  receiver.when_ready(1, [&] { ++wakes; });  // chunks are waiting: at once, on this thread
  EXPECT_EQ(wakes, 2);

  PcmChunk chunk;
  receiver.try_receive(chunk);
  receiver.try_receive(chunk);
  receiver.when_ready(1, [&] { ++wakes; });
  sender.reset();
  // Two chunks were received, so the queue is empty and the waiter fires only because the sender
  // went.
  EXPECT_EQ(wakes, 3);
  receiver.when_ready(1, [&] { ++wakes; });  // closed: at once
  EXPECT_EQ(wakes, 4);
}

// A waiter that asks for a number of bytes is woken once they are queued, or earlier when the
// channel fills up or closes, since no more bytes would come then.
TEST(PcmChannel, WakesAWaiterForBytesOnlyOnceTheyAreQueuedOrNoMoreCanCome) {
  struct Case {
    const char* name;
    std::size_t capacity;
    int chunks_sent;
    bool close;
    int expected_wakes;
  };
  // Twelve bytes are three chunks, and capacity 8 cannot fill first unless capacity is 2, as in
  // the "full" row.
  const Case cases[] = {
      {"one 4-byte chunk of the 12 asked", 8, 1, false, 0},
      {"two chunks, still short", 8, 2, false, 0},
      {"three chunks give the 12 bytes", 8, 3, false, 1},
      {"four chunks: still one wake", 8, 4, false, 1},
      {"full at two chunks", 2, 2, false, 1},
      {"closed while short", 8, 1, true, 1},
  };
  for (const Case& c : cases) {
    auto [sender, receiver] = make_pcm_channel(c.capacity);
    int wakes = 0;
    receiver.when_ready(12, [&] { ++wakes; });
    for (int i = 0; i < c.chunks_sent; ++i) sender->try_send(chunk_of(std::uint8_t(i)));
    if (c.close) sender.reset();
    EXPECT_EQ(wakes, c.expected_wakes) << c.name;
  }

  auto [sender, receiver] = make_pcm_channel(8);
  sender->try_send(chunk_of(1));
  sender->try_send(chunk_of(2));
  PcmChunk chunk;
  // Only the 4 bytes still queued count, so asking for 8 waits until chunk 3 brings the queue to
  // 8.
  receiver.try_receive(chunk);  // 4 bytes left queued
  int wakes = 0;
  receiver.when_ready(8, [&] { ++wakes; });
  EXPECT_EQ(wakes, 0) << "bytes already taken must not count";
  sender->try_send(chunk_of(3));
  EXPECT_EQ(wakes, 1);
}

}  // namespace
}  // namespace tallyrec
