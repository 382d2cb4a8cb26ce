/*
 * Checks the capture path from raw device samples to 16 kHz mono floats. A data callback converts
 * its sample format to float, averages interleaved channels, resamples and sends one buffer down a
 * float channel. The tests build a CaptureCallbackState from the sender half of make_float_channel
 * and read back through try_receive. downmix_to_mono and resample_to_16k are also checked on their
 * own against hand-traced exact values, so any change in rounding or in the order of float
 * operations fails a test.
 */
#include "sample_convert.h"

#include <gtest/gtest.h>

#include <vector>

namespace tallyrec {
namespace {

// The signature that the on_input_data_* callbacks share, so that run_packet can drive any of
// them.
template <typename Sample>
using DataCallback = void (*)(CaptureCallbackState&, std::span<const Sample>);

// Runs one packet through a data callback and returns the one buffer it sent.
template <typename Sample>
FloatBuffer run_packet(DataCallback<Sample> callback, const std::vector<Sample>& samples,
                       std::size_t channels, std::uint32_t sample_rate) {
  // A fresh channel for each packet, so the second try_receive returning empty proves that exactly
  // one buffer was sent.
  auto [sender, receiver] = make_float_channel();
  CaptureCallbackState state{std::move(sender), channels, sample_rate};
  callback(state, samples);
  FloatBuffer out;
  EXPECT_EQ(receiver.try_receive(out), Receive::value);
  EXPECT_EQ(receiver.try_receive(out), Receive::empty) << "one packet must give one buffer";
  return out;
}

// Mono at 16 kHz: the callback's output is the conversion alone.
TEST(SampleConversion, ExactValuesForEachFormat) {
  // i16 scales by 1/32768, so 32767 gives 0.999969482421875 and 1 gives 2^-15. i8 scales by 1/128.
  // u8 first subtracts 128, so 0 gives -1 and 192 gives 64/128 = 0.5. For i32, 16777217 rounds to
  // 2^24 as a float, so it scales to 2^-7.
  EXPECT_EQ(run_packet<std::int16_t>(on_input_data_i16, {-32768, 32767, 0, 1, -16384}, 1, 16000),
            (FloatBuffer{-1.0f, 0.999969482421875f, 0.0f, 0x1p-15f, -0.5f}));
  EXPECT_EQ(run_packet<std::int8_t>(on_input_data_i8, {-128, 127, 0, 64}, 1, 16000),
            (FloatBuffer{-1.0f, 0.9921875f, 0.0f, 0.5f}));
  EXPECT_EQ(run_packet<std::uint8_t>(on_input_data_u8, {0, 128, 255, 192}, 1, 16000),
            (FloatBuffer{-1.0f, 0.0f, 0.9921875f, 0.5f}));
  // 2147483647 rounds to 2^31 as a float before the scaling, so it gives exactly 1.0.
  EXPECT_EQ(run_packet<std::int32_t>(on_input_data_i32, {2147483647, -2147483647 - 1, 1073741824, 1, 16777217, 0}, 1, 16000),
            (FloatBuffer{1.0f, -1.0f, 0.5f, 0x1p-31f, 0x1p-7f, 0.0f}));
  // Float samples pass unchanged, also outside -1..1.
  EXPECT_EQ(run_packet<float>(on_input_data_f32, {1.5f, -3.0f, 0.25f, 1e-30f}, 1, 16000),
            (FloatBuffer{1.5f, -3.0f, 0.25f, 1e-30f}));
}

TEST(SampleConversion, StereoPacketIsDownmixedAndResampled) {
  // 10 ms of 48 kHz stereo: left 2k, right 2k + 2, so mono[k] = (2k + 1) / 32768.
  std::vector<std::int16_t> packet;
  // Frame k holds left 2k and right 2k + 2; there are 480 frames.
  for (int k = 0; k < 480; ++k) packet.insert(packet.end(), {std::int16_t(2 * k), std::int16_t(2 * k + 2)});
  const FloatBuffer out = run_packet<std::int16_t>(on_input_data_i16, packet, 2, 48000);
  // 480 frames at 48 kHz make 160 frames at 16 kHz.
  ASSERT_EQ(out.size(), 160u);
  // Output i takes frame 3i, whose mean is 6i + 1. For example, i = 2 reads frame 6, which holds
  // 12 and 14, and their mean is 13.
  for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], float(6 * i + 1) * 0x1p-15f) << i;
}

// At 8 kHz each input gives two outputs. The second output lies halfway to the next input, and the
// last one is clamped to the final input. The second packet restarts from 10 instead of carrying
// on from 1, which shows that no resampling position survives between calls.
TEST(SampleConversion, EachPacketStartsAtPositionZero) {
  auto [sender, receiver] = make_float_channel();
  CaptureCallbackState state{std::move(sender), 1, 8000};
  const std::vector<float> first{0.0f, 1.0f}, second{10.0f, 11.0f};
  on_input_data_f32(state, first);
  on_input_data_f32(state, second);
  FloatBuffer out;
  ASSERT_EQ(receiver.try_receive(out), Receive::value);
  EXPECT_EQ(out, (FloatBuffer{0.0f, 0.5f, 1.0f, 1.0f}));
  ASSERT_EQ(receiver.try_receive(out), Receive::value);
  EXPECT_EQ(out, (FloatBuffer{10.0f, 10.5f, 11.0f, 11.0f}));
}

// Zero frames still yield one empty buffer, so the one-buffer-per-packet rule holds.
TEST(SampleConversion, EmptyPacketStillSendsABuffer) {
  EXPECT_TRUE(run_packet<std::int16_t>(on_input_data_i16, {}, 2, 48000).empty());
}

// With the receiver gone the send fails, and the callback must not write anything to stderr. The
// 882 u8 samples are 441 stereo frames, which is 10 ms at 44.1 kHz.
TEST(SampleConversion, GoneReceiverIsSilent) {
  auto [sender, receiver] = make_float_channel();
  receiver.reset();
  CaptureCallbackState state{std::move(sender), 2, 44100};
  testing::internal::CaptureStderr();
  on_input_data_u8(state, std::vector<std::uint8_t>(882, 200));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(SampleConversion, StreamErrorPrintsOneLine) {
  testing::internal::CaptureStderr();
  on_stream_error("DeviceNotAvailable");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[stream] DeviceNotAvailable\n");
}

TEST(Downmix, AveragesEachGroupInOrder) {
  struct Case {
    std::vector<float> samples;
    std::size_t channels;
    FloatBuffer expected;
  };
  // 0 and 1 channels pass the samples through unchanged. With 6 channels the 13 values group as
  // 1..6 (mean 3.5), 7..12 (mean 9.5) and a lone 13.
  const std::vector<Case> cases{
      {{0.5f, -2.0f, 7.0f}, 0, {0.5f, -2.0f, 7.0f}},
      {{0.5f, -2.0f, 7.0f}, 1, {0.5f, -2.0f, 7.0f}},
      {{}, 2, {}},
      {{1.0f, 3.0f, 5.0f}, 2, {2.0f, 5.0f}},  // odd length: the last group is one sample
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, 6, {3.5f, 9.5f, 13.0f}},
      {{5.0f, 0.0f, 0.0f}, 3, {1.66666663f}},          // a division, not a product with 1/3
      {{1e8f, 1.0f, -1e8f}, 3, {0.0f}},                // summed in float, in order
      {{4.0f, 8.0f, 6.0f, 2.0f, 10.0f}, 4, {5.0f, 10.0f}},  // short group over its own length
  };
  for (const Case& c : cases) EXPECT_EQ(downmix_to_mono(c.samples, c.channels), c.expected) << c.channels;
}

// Sample k holds k, so an interpolated output equals its own input position.
FloatBuffer ramp(std::size_t length) {
  FloatBuffer samples(length);
  for (std::size_t k = 0; k < length; ++k) samples[k] = static_cast<float>(k);
  return samples;
}

TEST(Resample, OutputLengthRoundsHalfAwayFromZero) {
  struct Case {
    std::uint32_t rate;
    std::size_t in, out;
  };
  // The output length is in·16000/rate rounded half away from zero. 48000 with 2 gives 0.667 → 1,
  // and with 1 gives 0.333 → 0. 32000 with 5 gives 2.5 → 3, and with 1 gives 0.5 → 1. 96000 with 3
  // gives 0.5 → 1.
  const std::vector<Case> cases{
      {48000, 480, 160}, {44100, 441, 160}, {22050, 220, 160}, {8000, 80, 160},
      {48000, 1, 0},     {48000, 2, 1},     {48000, 0, 0},     {16000, 0, 0},
      {32000, 5, 3},     {32000, 1, 1},     {96000, 3, 1},     {16000, 7, 7},
  };
  for (const Case& c : cases) EXPECT_EQ(resample_to_16k(ramp(c.in), c.rate).size(), c.out) << c.rate << " " << c.in;
}

TEST(Resample, At16kHzTheBufferIsCopied) {
  const FloatBuffer in{0.1f, -7.5f, 3.0f, 1e-20f};
  EXPECT_EQ(resample_to_16k(in, 16000), in);
}

TEST(Resample, At48kHzEveryThirdSample) {
  FloatBuffer in(480);
  // A period of 7 keeps neighbouring samples distinct, so any sample other than every third one
  // would show.
  for (std::size_t k = 0; k < in.size(); ++k) in[k] = static_cast<float>(int(k % 7) - 3) * 0.125f;
  const FloatBuffer out = resample_to_16k(in, 48000);
  ASSERT_EQ(out.size(), 160u);
  for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], in[3 * i]) << i;
  // Two samples at 48 kHz round to one output, and it is the first sample.
  EXPECT_EQ(resample_to_16k(std::vector<float>{0.75f, -1.0f}, 48000), (FloatBuffer{0.75f}));
}

TEST(Resample, At8kHzHalfwayValuesAndClampedEnd) {
  const FloatBuffer in = ramp(80);
  const FloatBuffer out = resample_to_16k(in, 8000);
  ASSERT_EQ(out.size(), 160u);
  // Output 2k lies on input k, and output 2k + 1 lies halfway between inputs k and k + 1.
  for (std::size_t k = 0; k < 80; ++k) {
    EXPECT_EQ(out[2 * k], in[k]) << k;
    if (k < 79) {
      EXPECT_EQ(out[2 * k + 1], in[k] + 0.5f) << k;
    }
  }
  // Output 159 sits at input 79.5; since there is no input 80, it takes input 79.
  EXPECT_EQ(out[159], in[79]);
}

TEST(Resample, At44100HzInterpolatesBetweenNeighbours) {
  // On a ramp the interpolation gives the input position itself.
  const FloatBuffer out = resample_to_16k(ramp(441), 44100);
  ASSERT_EQ(out.size(), 160u);
  // The position is i·2.75625; for example, output 1 lies between inputs 2 and 3 and reads
  // 2.75625.
  for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], double(i) * 44100.0 / 16000.0, 1e-4) << i;
}

TEST(Resample, PositionIsADivisionByTheRatio) {
  // At 37800 Hz output 80 lies exactly on input 189; multiplying by the inverse ratio would
  // land just past it and leak a trace of input 190 into a silent sample.
  FloatBuffer in(378, 0.0f);
  // Only input 190 is non-zero, so any weight given to it at output 80 shows as a non-zero value.
  in[190] = 1.0f;
  const FloatBuffer out = resample_to_16k(in, 37800);
  ASSERT_EQ(out.size(), 160u);
  EXPECT_EQ(out[80], 0.0f);
}

}  // namespace
}  // namespace tallyrec
