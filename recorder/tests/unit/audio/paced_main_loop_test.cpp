#include "audio/paced_main_loop.h"

#include <gtest/gtest.h>
#include <pulse/timeval.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace tallyrec::audio {
namespace {

using Clock = PacedMainLoop::Clock;
using std::chrono::milliseconds;

// A pipe watched by the loop: every wake-up that finds bytes drains them and notes its time.
// The counters are read and written with the loop's lock held.
class WatchedPipe {
 public:
  explicit WatchedPipe(PacedMainLoop& loop) : loop_(loop) {
    EXPECT_EQ(pipe(fds_), 0);
    loop_.lock();
    event_ = loop_.api()->io_new(loop_.api(), fds_[0], PA_IO_EVENT_INPUT, on_readable, this);
    loop_.unlock();
  }
  ~WatchedPipe() {
    loop_.lock();
    loop_.api()->io_free(event_);
    loop_.unlock();
    close(fds_[0]);
    close(fds_[1]);
  }

  void write_byte() { EXPECT_EQ(write(fds_[1], "x", 1), 1); }
  // Without the lock (taking it would end the loop's sleep): a byte, a look now and then until
  // the loop has taken it, however busy the machine is, and time for the loop to fall asleep
  // after.
  void wake_loop_once() {
    const int before = reads.load();
    write_byte();
    while (reads.load() == before) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // With the lock held once: waits until `bytes` have been read in all.
  void wait_for_bytes(int bytes) {
    while (bytes_read < bytes) loop_.wait();
  }

  int bytes_read = 0;
  std::atomic<int> reads{0};  // read callbacks so far; the one counter read without the lock
  std::vector<Clock::time_point> wake_ups;
  bool hurry_on_read = false;  // each wake-up then hurries the loop

 private:
  static void on_readable(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* self) {
    auto* pipe = static_cast<WatchedPipe*>(self);
    char buffer[256];
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) pipe->bytes_read += static_cast<int>(got);
    pipe->wake_ups.push_back(Clock::now());
    pipe->reads.fetch_add(1);
    if (pipe->hurry_on_read) pipe->loop_.hurry();
    pipe->loop_.signal();
  }

  PacedMainLoop& loop_;
  int fds_[2] = {-1, -1};
  pa_io_event* event_ = nullptr;
};

Clock::duration shortest_gap(const std::vector<Clock::time_point>& times) {
  Clock::duration shortest = Clock::duration::max();
  for (std::size_t i = 1; i < times.size(); ++i) shortest = std::min(shortest, times[i] - times[i - 1]);
  return shortest;
}

// A byte every 2 ms for 200 ms: paced at 40 ms the loop takes them at least 40 ms apart
// (less a margin for the dispatch), unpaced it takes them as they come; either way it
// reads every byte.
TEST(PacedMainLoop, GathersWhatArrivesIntoOneWakeUpPerInterval) {
  constexpr auto INTERVAL = milliseconds(40);
  constexpr auto MARGIN = milliseconds(5);
  for (Clock::duration interval : {Clock::duration(INTERVAL), Clock::duration::zero()}) {
    auto loop = PacedMainLoop::create(interval);
    ASSERT_TRUE(loop && loop->start());
    WatchedPipe pipe(*loop);
    for (int i = 0; i < 100; ++i) {
      pipe.write_byte();
      std::this_thread::sleep_for(milliseconds(2));
    }
    loop->lock();
    pipe.wait_for_bytes(100);
    std::vector<Clock::time_point> wake_ups = pipe.wake_ups;
    loop->unlock();

    ASSERT_GE(wake_ups.size(), 3u);
    // The last wake-up may follow the waiting above without pacing.
    wake_ups.pop_back();
    if (interval > Clock::duration::zero()) {
      EXPECT_GE(shortest_gap(wake_ups), INTERVAL - MARGIN);
    } else {
      EXPECT_LT(shortest_gap(wake_ups), INTERVAL - MARGIN);
    }
  }
}

// Once the loop has woken for a byte it sleeps for two seconds; a request waited for under
// the lock ends that sleep at once, and so does a timer made under the lock, which then
// fires on time even though the loop wakes meanwhile and would sleep again.
TEST(PacedMainLoop, WaitersRequestsAndTimersEndTheSleep) {
  constexpr auto INTERVAL = std::chrono::seconds(2);
  constexpr auto PROMPT = milliseconds(1000);
  auto loop = PacedMainLoop::create(INTERVAL);
  ASSERT_TRUE(loop && loop->start());
  WatchedPipe pipe(*loop);

  pipe.wake_loop_once();
  auto asked = Clock::now();
  loop->lock();
  pipe.write_byte();
  pipe.wait_for_bytes(2);
  EXPECT_LT(Clock::now() - asked, PROMPT);

  std::promise<Clock::time_point> fired;
  auto on_time = [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* promise) {
    static_cast<std::promise<Clock::time_point>*>(promise)->set_value(Clock::now());
  };
  timeval due{};
  pa_timeval_add(pa_gettimeofday(&due), 300 * PA_USEC_PER_MSEC);
  asked = Clock::now();
  pa_time_event* timer = loop->api()->time_new(loop->api(), &due, on_time, &fired);
  loop->unlock();
  std::this_thread::sleep_for(milliseconds(100));
  pipe.write_byte();  // without the lock: the loop wakes for it, then sleeps until the timer

  auto fired_at = fired.get_future();
  ASSERT_EQ(fired_at.wait_for(2 * INTERVAL), std::future_status::ready);
  EXPECT_LT(fired_at.get() - asked, PROMPT);
  loop->lock();
  loop->api()->time_free(timer);
  loop->unlock();
}

// A callback that hurries the loop has what comes next taken at once, not two seconds later.
TEST(PacedMainLoop, AHurriedLoopTakesWhatComesNextAtOnce) {
  auto loop = PacedMainLoop::create(std::chrono::seconds(2));
  ASSERT_TRUE(loop && loop->start());
  WatchedPipe pipe(*loop);
  loop->lock();
  pipe.hurry_on_read = true;
  loop->unlock();
  pipe.wake_loop_once();
  auto asked = Clock::now();
  pipe.write_byte();  // without the lock, so only the hurry can end the sleep
  std::this_thread::sleep_for(milliseconds(600));
  loop->stop();
  ASSERT_EQ(pipe.wake_ups.size(), 2u);
  EXPECT_LT(pipe.wake_ups[1] - asked, milliseconds(500));
}

// A watch added from another thread is served at once, and stop() ends a sleep of ten
// seconds at once.
TEST(PacedMainLoop, NewWatchesAreServedAndStopEndsTheSleep) {
  auto loop = PacedMainLoop::create(std::chrono::seconds(10));
  ASSERT_TRUE(loop && loop->start());
  WatchedPipe pipe(*loop);
  pipe.wake_loop_once();
  auto asked = Clock::now();
  loop->stop();
  EXPECT_LT(Clock::now() - asked, milliseconds(1000));
  EXPECT_EQ(pipe.bytes_read, 1);
}

}  // namespace
}  // namespace tallyrec::audio
