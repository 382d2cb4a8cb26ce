// What runs on the audio threads: each delivered packet of interleaved device samples becomes
// one 32-bit float buffer, mono, at 16 kHz, sent to the capture thread over the stream's
// float-buffer channel. No audio carries over between packets; the conversion and the down-mix
// are done in one step into room that each audio thread keeps from packet to packet, so a
// packet costs one allocation, the buffer that is sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "float_channel.h"

namespace tallyrec {

inline constexpr std::uint32_t TARGET_SAMPLE_RATE = 16000;

struct CaptureCallbackState {
  FloatSender sender;
  std::size_t channels = 0;
  std::uint32_t sample_rate = 0;
};

// The data callbacks, one per accepted sample format.
void on_input_data_i8(CaptureCallbackState& state, std::span<const std::int8_t> samples);
void on_input_data_i16(CaptureCallbackState& state, std::span<const std::int16_t> samples);
void on_input_data_i32(CaptureCallbackState& state, std::span<const std::int32_t> samples);
void on_input_data_u8(CaptureCallbackState& state, std::span<const std::uint8_t> samples);
void on_input_data_f32(CaptureCallbackState& state, std::span<const float> samples);

// Prints "[stream] " and the error's text on standard error; nothing else.
void on_stream_error(std::string_view error_text);

// Average of each group of `channels` samples (a short last group over its own length).
FloatBuffer downmix_to_mono(std::span<const float> samples, std::size_t channels);

// Linear interpolation to 16 kHz, each buffer starting at position 0, no filtering.
FloatBuffer resample_to_16k(std::span<const float> mono, std::uint32_t sample_rate);

}  // namespace tallyrec
