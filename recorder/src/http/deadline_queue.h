// Deadlines for the HTTP server's I/O thread, all kept on one timerfd that is armed for the
// earliest deadline and disarmed when none is left, so that an idle server never wakes up
// (Asio's own timers wake the process every five minutes once one has been used).
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>

namespace tallyrec {

class DeadlineQueue {
 public:
  using Clock = std::chrono::steady_clock;
  using Entries = std::multimap<Clock::time_point, std::function<void()>>;
  using Entry = Entries::iterator;

  // Throws std::system_error when the timerfd cannot be made.
  explicit DeadlineQueue(boost::asio::io_context& io);

  // Runs `due` on the I/O thread once `when` has come, unless the entry is removed first.
  // Only the I/O thread adds and removes entries.
  Entry add(Clock::time_point when, std::function<void()> due);
  void remove(Entry entry);

 private:
  void arm();
  void wait();
  void run_due();

  Entries entries_;
  boost::asio::posix::stream_descriptor timer_;
  Clock::time_point armed_for_ = Clock::time_point::max();
};

}  // namespace tallyrec
