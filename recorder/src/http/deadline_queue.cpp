/*
 * Keeps callbacks in a multimap keyed by deadline and sets the timerfd, as an absolute time, to
 * the earliest key. The constructor starts one asynchronous wait for the timerfd to become
 * readable. That wait drains the timerfd, runs every entry that is due, re-arms for the next entry
 * and waits again. armed_for_ records the time the timer is set for, so that add re-arms only when
 * needed.
 */
#include "http/deadline_queue.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <system_error>

namespace tallyrec {
namespace {

int make_timerfd() {
  const int fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "timerfd_create");
  return fd;
}

}  // namespace

DeadlineQueue::DeadlineQueue(boost::asio::io_context& io) : timer_(io, make_timerfd()) { wait(); }

DeadlineQueue::Entry DeadlineQueue::add(Clock::time_point when, std::function<void()> due) {
  const Entry entry = entries_.emplace(when, std::move(due));
  // Only an earlier deadline moves the timer. For example, with the timer armed for 5 s, adding 3
  // s re-arms it, while adding 7 s changes nothing and run_due arms for that entry later.
  if (when < armed_for_) arm();
  return entry;
}

void DeadlineQueue::remove(Entry entry) {
  // Removing any entry but the first leaves the armed time correct. Removing the first re-arms for
  // the next entry, or disarms when none is left.
  const bool was_first = entry == entries_.begin();
  entries_.erase(entry);
  if (was_first) arm();
}

// The timerfd runs on CLOCK_MONOTONIC, the clock of std::chrono::steady_clock.
void DeadlineQueue::arm() {
  itimerspec setting{};  // all zero: disarmed
  armed_for_ = entries_.empty() ? Clock::time_point::max() : entries_.begin()->first;
  if (!entries_.empty()) {
    const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(armed_for_.time_since_epoch());
    setting.it_value.tv_sec = since_epoch.count() / 1'000'000'000;
    setting.it_value.tv_nsec = since_epoch.count() % 1'000'000'000;
    // An all-zero it_value would disarm the timer, so a deadline at the clock's epoch becomes 1
    // ns, which is already past and fires at once.
    if (setting.it_value.tv_sec == 0 && setting.it_value.tv_nsec == 0) setting.it_value.tv_nsec = 1;
  }
  ::timerfd_settime(timer_.native_handle(), TFD_TIMER_ABSTIME, &setting, nullptr);
}

void DeadlineQueue::wait() {
  timer_.async_wait(boost::asio::posix::descriptor_base::wait_read, [this](const boost::system::error_code& error) {
    if (error) return;  // the queue is going away
    std::uint64_t expirations;
    (void)!::read(timer_.native_handle(), &expirations, sizeof expirations);
    run_due();
    wait();
  });
}

void DeadlineQueue::run_due() {
  const Clock::time_point now = Clock::now();
  while (!entries_.empty() && entries_.begin()->first <= now) {
    // Each callback is moved out and erased before it runs, so it may add or remove other entries.
    // Entries with equal times run in insertion order.
    std::function<void()> due = std::move(entries_.begin()->second);
    entries_.erase(entries_.begin());
    due();
  }
  arm();
}

}  // namespace tallyrec
