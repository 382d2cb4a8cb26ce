#include "sample_convert.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "log.h"

namespace tallyrec {
namespace {

// Exact powers of two, so every conversion is one exact scaling of the integer sample.
constexpr float SCALE_8_BIT = 0x1p-7f;
constexpr float SCALE_16_BIT = 0x1p-15f;
constexpr float SCALE_32_BIT = 0x1p-31f;

// Converts every sample and averages each group of `channels` into `mono`, in one step: the
// same float operations, in the same order, as converting first and down-mixing after.
template <typename Sample, typename Convert>
void downmix_converted(std::span<const Sample> samples, std::size_t channels, Convert convert, FloatBuffer& mono) {
  if (channels <= 1) {
    mono.resize(samples.size());
    std::transform(samples.begin(), samples.end(), mono.begin(), convert);
    return;
  }
  mono.resize((samples.size() + channels - 1) / channels);
  for (std::size_t group = 0; group < mono.size(); ++group) {
    const auto frame = samples.subspan(group * channels, std::min(channels, samples.size() - group * channels));
    // Summed in order in float, starting from the first sample; a short last group is
    // averaged over its own length.
    float sum = convert(frame[0]);
    for (std::size_t c = 1; c < frame.size(); ++c) sum += convert(frame[c]);
    mono[group] = sum / static_cast<float>(frame.size());
  }
}

// One packet: converted and down-mixed into the thread's room (a thread runs one callback at
// a time), resampled into a new buffer, which is sent; a failed send (the capture thread is
// gone) drops it.
template <typename Sample, typename Convert>
void forward_packet(CaptureCallbackState& state, std::span<const Sample> samples, Convert convert) {
  thread_local FloatBuffer mono;
  downmix_converted(samples, state.channels, convert, mono);
  state.sender.send(resample_to_16k(mono, state.sample_rate));
}

// len × ratio rounded half away from zero; a negative or NaN product gives 0.
std::size_t resampled_length(std::size_t len, double ratio) {
  const double rounded = std::round(static_cast<double>(len) * ratio);
  return rounded > 0.0 ? static_cast<std::size_t>(rounded) : 0;
}

}  // namespace

void on_input_data_i8(CaptureCallbackState& state, std::span<const std::int8_t> samples) {
  forward_packet(state, samples, [](std::int8_t s) { return static_cast<float>(s) * SCALE_8_BIT; });
}

void on_input_data_i16(CaptureCallbackState& state, std::span<const std::int16_t> samples) {
  forward_packet(state, samples, [](std::int16_t s) { return static_cast<float>(s) * SCALE_16_BIT; });
}

void on_input_data_i32(CaptureCallbackState& state, std::span<const std::int32_t> samples) {
  // The integer is rounded to float first, so 2147483647 becomes 2^31 and then exactly 1.0.
  forward_packet(state, samples, [](std::int32_t s) { return static_cast<float>(s) * SCALE_32_BIT; });
}

void on_input_data_u8(CaptureCallbackState& state, std::span<const std::uint8_t> samples) {
  forward_packet(state, samples, [](std::uint8_t s) { return static_cast<float>(s - 128) * SCALE_8_BIT; });
}

void on_input_data_f32(CaptureCallbackState& state, std::span<const float> samples) {
  forward_packet(state, samples, [](float s) { return s; });
}

void on_stream_error(std::string_view error_text) {
  log_error("[stream] " + std::string(error_text));
}

FloatBuffer downmix_to_mono(std::span<const float> samples, std::size_t channels) {
  FloatBuffer mono;
  downmix_converted(samples, channels, [](float s) { return s; }, mono);
  return mono;
}

FloatBuffer resample_to_16k(std::span<const float> mono, std::uint32_t sample_rate) {
  if (sample_rate == TARGET_SAMPLE_RATE) return FloatBuffer(mono.begin(), mono.end());
  if (sample_rate == 0) return {};  // no device reports a rate of 0; nothing to interpolate
  const double ratio = static_cast<double>(TARGET_SAMPLE_RATE) / static_cast<double>(sample_rate);
  const std::size_t last = mono.size() - 1;  // only used when the output is not empty
  FloatBuffer out(resampled_length(mono.size(), ratio));
  for (std::size_t i = 0; i < out.size(); ++i) {
    // The position is a division by the ratio, so integer ratios land exactly on samples.
    const double pos = static_cast<double>(i) / ratio;
    const double base = std::floor(pos);
    const auto i0 = static_cast<std::size_t>(base);
    const std::size_t i1 = std::min(i0 + 1, last);
    const auto t = static_cast<float>(pos - base);
    out[i] = (1.0f - t) * mono[i0] + t * mono[i1];
  }
  return out;
}

}  // namespace tallyrec
