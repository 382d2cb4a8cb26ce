#include "base/blocking_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace tallyrec {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// With and without a spin window, pop hands out items in order whether they were queued
// before or while it waited, and a close seen while waiting ends it after what was queued.
TEST(BlockingQueue, PopsInOrderAcrossThreadsThenSeesTheEnd) {
  for (microseconds spin : {microseconds(0), microseconds(100), microseconds(50'000)}) {
    BlockingQueue<int> queue(spin);
    queue.push(1);
    std::jthread producer([&queue] {
      std::this_thread::sleep_for(milliseconds(20));  // longer than the shorter windows
      queue.push(2);
      queue.push(3);
      std::this_thread::sleep_for(milliseconds(20));
      queue.close();
    });
    EXPECT_EQ(queue.pop(), 1) << spin.count();
    EXPECT_EQ(queue.pop(), 2) << spin.count();
    EXPECT_EQ(queue.pop(), 3) << spin.count();
    EXPECT_EQ(queue.pop(), std::nullopt) << spin.count();
    EXPECT_FALSE(queue.push(4)) << spin.count();
  }
}

}  // namespace
}  // namespace tallyrec
