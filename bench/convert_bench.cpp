// Cost of the audio threads' work: one hour of 48 kHz stereo in 10 ms packets, for each
// accepted sample format, through the data callback (conversion, down-mix, resampling and
// the send to the capture thread, whose end is drained as it goes). The reference is a
// memcpy of the same packet bytes in the same run. Goal: under 1.8 s per hour on one core.
// Both are timed in the CPU time of this thread, so that other work on a shared machine does
// not count.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "sample_convert.h"

namespace {

using namespace tallyrec;
// The CPU time of the calling thread.
struct Clock {
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<Clock>;
  static time_point now() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return time_point(duration(std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec));
  }
};

constexpr std::size_t CHANNELS = 2;
constexpr std::uint32_t SAMPLE_RATE = 48000;
constexpr std::size_t PACKET_SAMPLES = SAMPLE_RATE / 100 * CHANNELS;
constexpr std::size_t PACKETS_PER_HOUR = 3600 * 100;
constexpr std::size_t POOL_PACKETS = 100;  // one second of distinct packets, played in a loop
constexpr double GOAL_SECONDS = 1.8;

template <typename Sample>
using DataCallback = void (*)(CaptureCallbackState&, std::span<const Sample>);

// A two-tone signal at 0.9 of full scale in the sample type's own range.
template <typename Sample>
std::vector<std::vector<Sample>> make_pool(double full_scale, double offset) {
  std::vector<std::vector<Sample>> pool(POOL_PACKETS, std::vector<Sample>(PACKET_SAMPLES));
  for (std::size_t p = 0; p < POOL_PACKETS; ++p)
    for (std::size_t i = 0; i < PACKET_SAMPLES; ++i) {
      const double t = double(p * PACKET_SAMPLES + i) / (SAMPLE_RATE * CHANNELS);
      const double x = 0.6 * std::sin(2 * M_PI * 440 * t) + 0.3 * std::sin(2 * M_PI * 1234 * t);
      pool[p][i] = static_cast<Sample>(std::lround(x * full_scale + offset));
    }
  return pool;
}

template <typename Sample>
double seconds_to_convert(DataCallback<Sample> callback, const std::vector<std::vector<Sample>>& pool, double& sink) {
  auto [sender, receiver] = make_float_channel();
  CaptureCallbackState state{std::move(sender), CHANNELS, SAMPLE_RATE};
  FloatBuffer out;
  const auto started = Clock::now();
  for (std::size_t p = 0; p < PACKETS_PER_HOUR; ++p) {
    callback(state, pool[p % POOL_PACKETS]);
    if (receiver.try_receive(out) == Receive::value && !out.empty()) sink += out.back();
  }
  return std::chrono::duration<double>(Clock::now() - started).count();
}

template <typename Sample>
double seconds_to_copy(const std::vector<std::vector<Sample>>& pool, double& sink) {
  std::vector<Sample> copy(PACKET_SAMPLES);
  const auto started = Clock::now();
  for (std::size_t p = 0; p < PACKETS_PER_HOUR; ++p) {
    std::memcpy(copy.data(), pool[p % POOL_PACKETS].data(), PACKET_SAMPLES * sizeof(Sample));
    asm volatile("" : : "r"(copy.data()) : "memory");  // the copy must really happen
    sink += static_cast<double>(copy[p % PACKET_SAMPLES]);
  }
  return std::chrono::duration<double>(Clock::now() - started).count();
}

template <typename Sample>
bool report(const char* name, DataCallback<Sample> callback, double full_scale, double offset = 0.0) {
  const auto pool = make_pool<Sample>(full_scale, offset);
  double sink = 0.0;
  const double convert = seconds_to_convert(callback, pool, sink);
  const double copy = seconds_to_copy(pool, sink);
  const bool met = convert < GOAL_SECONDS;
  std::printf("%-4s convert %.3f s/hour  memcpy %.4f s/hour  ratio %.1f  (%s goal of %.1f s; checksum %.3g)\n",
              name, convert, copy, convert / copy, met ? "within" : "OVER", GOAL_SECONDS, sink);
  return met;
}

}  // namespace

int main() {
  std::printf("one hour of %u Hz, %zu channels, 10 ms packets, one core\n", SAMPLE_RATE, CHANNELS);
  bool met = true;
  met &= report<std::int8_t>("I8", on_input_data_i8, 127.0);
  met &= report<std::int16_t>("I16", on_input_data_i16, 32767.0);
  met &= report<std::int32_t>("I32", on_input_data_i32, 2147483647.0);
  met &= report<std::uint8_t>("U8", on_input_data_u8, 127.0, 128.0);
  met &= report<float>("F32", on_input_data_f32, 1.0);
  return met ? 0 : 1;
}
