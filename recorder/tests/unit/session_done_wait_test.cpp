/*
 * Times wait_for_session_done, which polls the receiver of a DoneSender at a given interval until
 * it is signalled or the deadline passes. It returns true only for a signal. The upper time bounds
 * leave wide margins over the poll interval and the deadline, so a slow machine does not fail
 * them.
 */
#include "session_done_wait.h"

#include <gtest/gtest.h>

#include <thread>

namespace tallyrec {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::chrono::milliseconds since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

TEST(SessionDoneWaitTest, EndsWithinOnePollOfTheSignal) {
  DoneSender sender;
  DoneReceiver receiver = sender.get_future();
  std::thread task([&sender] {
    std::this_thread::sleep_for(200ms);
    sender.set_value();
  });
  const auto start = Clock::now();
  // Signalled after 200 ms with 50 ms polls, the wait ends at or after 200 ms and far short of the
  // 5000 ms deadline.
  EXPECT_TRUE(wait_for_session_done(std::move(receiver), 5000ms, 50ms));
  const auto waited = since(start);
  task.join();
  EXPECT_GE(waited, 200ms);
  EXPECT_LT(waited, 1000ms);
}

TEST(SessionDoneWaitTest, ASignalAlreadyThereEndsTheWaitAtOnce) {
  DoneSender sender;
  sender.set_value();
  const auto start = Clock::now();
  EXPECT_TRUE(wait_for_session_done(sender.get_future(), 5000ms, 50ms));
  EXPECT_LT(since(start), 500ms);
}

TEST(SessionDoneWaitTest, AReleasedSenderIsWaitedOutToTheDeadline) {
  DoneReceiver receiver;
  {
    DoneSender sender;
    // The sender is destroyed without a value, and the wait must treat that as no signal rather
    // than end early.
    receiver = sender.get_future();
  }
  const auto start = Clock::now();
  EXPECT_FALSE(wait_for_session_done(std::move(receiver), 600ms, 50ms));
  const auto waited = since(start);
  EXPECT_GE(waited, 600ms);
  EXPECT_LT(waited, 1500ms);
}

TEST(SessionDoneWaitTest, NoSignalRunsToTheDeadlineAndLeavesTheSenderUsable) {
  DoneSender sender;
  const auto start = Clock::now();
  EXPECT_FALSE(wait_for_session_done(sender.get_future(), 300ms, 50ms));
  EXPECT_GE(since(start), 300ms);
  // The receiver was consumed by the wait, yet signalling afterwards must not throw.
  EXPECT_NO_THROW(sender.set_value()) << "a late signal goes nowhere and harms nothing";
}

}  // namespace
}  // namespace tallyrec
