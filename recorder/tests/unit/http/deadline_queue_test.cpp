/*
 * Tests a timer queue run by a Boost.Asio io_context: due entries run in deadline order, and a
 * removed entry never runs. An entry added from inside a callback is still scheduled, and a
 * deadline already past runs at once. Removing the earliest entry re-arms the timer for the next.
 */
#include "http/deadline_queue.h"

#include <gtest/gtest.h>

#include <vector>

namespace tallyrec {
namespace {

using namespace std::chrono_literals;
using Clock = DeadlineQueue::Clock;

TEST(DeadlineQueueTest, RunsDueEntriesInTimeOrderAndNeverARemovedOne) {
  boost::asio::io_context io;
  DeadlineQueue queue(io);
  std::vector<int> order;
  const auto start = Clock::now();
  queue.add(start + 80ms, [&] {
    order.push_back(4);
    io.stop();
  });
  const auto removed = queue.add(start + 30ms, [&] { order.push_back(99); });
  queue.add(start + 10ms, [&] {
    order.push_back(1);
    queue.add(Clock::now() + 30ms, [&] { order.push_back(3); });  // added while running
  });
  queue.add(start - 1s, [&] { order.push_back(0); });  // already past: runs at once
  queue.add(start + 20ms, [&] { order.push_back(2); });
  queue.remove(removed);
  // The last entry stops the io_context; the 5 s limit only bounds a hang.
  io.run_for(5s);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_GE(Clock::now() - start, 80ms);
  EXPECT_LT(Clock::now() - start, 2s);
}

TEST(DeadlineQueueTest, RemovingTheEarliestEntryRearmsForTheNext) {
  boost::asio::io_context io;
  DeadlineQueue queue(io);
  bool early_ran = false;
  const auto start = Clock::now();
  const auto early = queue.add(start + 10ms, [&] { early_ran = true; });
  queue.add(start + 100ms, [&] { io.stop(); });
  // The removed entry was the one the timer was armed for, yet the 100 ms entry still runs.
  queue.remove(early);
  io.run_for(5s);
  EXPECT_FALSE(early_ran);
  EXPECT_GE(Clock::now() - start, 100ms);
}

}  // namespace
}  // namespace tallyrec
