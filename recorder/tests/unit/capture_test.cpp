/*
 * Runs run_capture_on on its own thread against a FakeAudioHost and checks what it opens, what it
 * offers to a recording PcmSender and what ends up in the WAV file. Each test fills the host's
 * endpoint lists, delivered buffers and failure sets, then CaptureRun starts the thread with
 * stdout and stderr captured and joins it. The run ends in one of three ways: the shared stop flag
 * is raised before start, RecordingSender raises it once enough chunks have arrived, or the
 * capture ends by itself. The WAV is read back through its header size field and the bytes after
 * the 44-byte header.
 */
#include "capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <thread>

#include "fake_audio_host.h"
#include "temp_folder.h"

namespace tallyrec {
namespace {

using audio::Endpoint;
using audio::SampleFormat;
using testing::FakeAudioHost;
using testing::capture_endpoint;
using testing::render_endpoint;

// What the capture thread offered to the streaming side; outlives the sender.
struct Offers {
  // Guards chunks and closed, and the reads of accept and stop_after inside try_send; tests set
  // those two before start, so the thread's creation orders the writes.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<PcmChunk> chunks;
  // Returned by every try_send; false makes each offer look refused, as a full channel would.
  bool accept = true;
  // Once this many chunks have arrived, try_send raises the capture's stop flag; the default
  // maximum means it is never raised this way.
  std::size_t stop_after = std::numeric_limits<std::size_t>::max();
  bool closed = false;
  // Runs from the sender's destructor before closed is set and outside the lock, so the hook sees
  // the file as it was just before the close.
  std::function<void()> on_close;

  // Waits up to ten seconds for count chunks; on timeout the assertion fails and reports how many
  // came.
  void wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return chunks.size() >= count; }))
        << "only " << chunks.size() << " chunks offered";
  }
  // Copies under the lock, so the test can compare while the capture thread may still push.
  std::vector<PcmChunk> snapshot() {
    std::lock_guard lock(mutex);
    return chunks;
  }
};

// Offers is held through shared_ptr, so the test can still read it after the capture has destroyed
// this sender.
class RecordingSender final : public PcmSender {
 public:
  RecordingSender(std::shared_ptr<Offers> offers, std::shared_ptr<std::atomic<bool>> stop_flag)
      : offers_(std::move(offers)), stop_flag_(std::move(stop_flag)) {}
  // The close is observed here: the hook runs first, then closed is set under the lock.
  ~RecordingSender() override {
    if (offers_->on_close) offers_->on_close();
    std::lock_guard lock(offers_->mutex);
    offers_->closed = true;
  }
  bool try_send(PcmChunk chunk) override {
    std::lock_guard lock(offers_->mutex);
    offers_->chunks.push_back(std::move(chunk));
    // Raising the stop from inside the send ends a run after an exact number of offers; for
    // example, stop_after 3 stops the loop right after the third chunk.
    if (offers_->chunks.size() >= offers_->stop_after) stop_flag_->store(true);
    offers_->changed.notify_all();
    return offers_->accept;
  }

 private:
  std::shared_ptr<Offers> offers_;
  std::shared_ptr<std::atomic<bool>> stop_flag_;
};

std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads the little-endian 32-bit data size at offset 40 of the 44-byte WAV header; a short or
// missing file gives the maximum, which never equals an expected size.
std::uint32_t header_data_size(const std::filesystem::path& path) {
  auto bytes = file_bytes(path);
  if (bytes.size() < 44) return std::numeric_limits<std::uint32_t>::max();
  // The top byte is widened to uint32 before shifting, so a byte of 0x80 or more does not shift
  // into the sign bit of int.
  return bytes[40] | bytes[41] << 8 | bytes[42] << 16 | static_cast<std::uint32_t>(bytes[43]) << 24;
}

// Audio bytes after the 44-byte header, or empty when the file is shorter than the header.
PcmChunk wav_data(const std::filesystem::path& path) {
  auto bytes = file_bytes(path);
  return bytes.size() < 44 ? PcmChunk{} : PcmChunk(bytes.begin() + 44, bytes.end());
}

// Builds expected 16-bit little-endian PCM; for example, 16383 becomes bytes 0xFF, 0x3F, and the
// uint16 cast keeps negative samples in two's complement.
PcmChunk pcm(std::initializer_list<std::int16_t> samples) {
  PcmChunk chunk;
  for (std::int16_t sample : samples) {
    auto bits = static_cast<std::uint16_t>(sample);
    chunk.push_back(static_cast<std::uint8_t>(bits & 0xff));
    chunk.push_back(static_cast<std::uint8_t>(bits >> 8));
  }
  return chunk;
}

PcmChunk concat(const std::vector<PcmChunk>& chunks) {
  PcmChunk all;
  for (const PcmChunk& chunk : chunks) all.insert(all.end(), chunk.begin(), chunk.end());
  return all;
}

// Handles in the order the fake host built streams, which these tests read as the order in which
// devices were tried.
std::vector<std::string> handles(const std::vector<testing::BuiltStream>& built) {
  std::vector<std::string> names;
  for (const auto& stream : built) names.push_back(stream.handle);
  return names;
}

// One capture on the fake host, on its own thread as in the recorder.
struct CaptureRun {
  FakeAudioHost host;
  test_support::TempFolder folder;
  // Derived from folder at construction; a test may reassign it before start.
  std::filesystem::path wav_path = folder.path() / "reuniao_audio.wav";
  std::shared_ptr<std::atomic<bool>> stop_flag = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<Offers> offers = std::make_shared<Offers>();
  std::thread thread;
  std::string out;
  std::string err;

  // Output capture begins before the thread exists, so every line the capture prints is caught;
  // join must follow, because a still-joinable std::thread terminates the program on destruction.
  void start() {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    thread = std::thread([this] {
      run_capture_on(host, std::make_unique<RecordingSender>(offers, stop_flag), stop_flag, wav_path);
    });
  }
  void join() {
    thread.join();
    out = ::testing::internal::GetCapturedStdout();
    err = ::testing::internal::GetCapturedStderr();
  }
  // Everything delivered at start is taken by the passes before the stop is seen.
  void run_until_offers(std::size_t count) {
    // Set before the thread starts, so the very first send already sees it.
    offers->stop_after = count;
    start();
    offers->wait_for(count);
    join();
  }
  // The opening and the normal end, with no pass that takes a buffer.
  void run_stopped() {
    // With the stop raised before start, the run covers only opening devices, creating the WAV and
    // shutting down.
    stop_flag->store(true);
    start();
    join();
  }
};

// Each case runs a stopped capture and compares the build order. The default output device is
// prepended unless a listed render endpoint has the same identifier, and an identifier missing on
// either side counts as no match. A failed enumeration leaves only the default, and capture
// endpoints in the list are not built.
TEST(CaptureDevices, DefaultOutputDeviceIsPutFirstOnlyWhenNotListed) {
  Endpoint unnamed = render_endpoint("a", "A");
  unnamed.identifier.reset();
  Endpoint default_a = render_endpoint("a", "A");
  // Same identifier as a listed device but a different handle, so the build list shows which of
  // the two was opened.
  default_a.handle = "default-a";
  Endpoint default_unnamed = render_endpoint("x", "X");
  default_unnamed.identifier.reset();
  struct Case {
    const char* name;
    std::optional<std::vector<Endpoint>> listed;
    std::optional<Endpoint> fallback;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"listed under the same identifier", std::vector{render_endpoint("a", "A"), render_endpoint("b", "B")},
       render_endpoint("b", "B"), {"a", "b"}},
      {"not listed", std::vector{render_endpoint("a", "A"), render_endpoint("b", "B")}, render_endpoint("c", "C"),
       {"c", "a", "b"}},
      {"listed device without identifier", std::vector{unnamed, render_endpoint("b", "B")}, default_a,
       {"default-a", "a", "b"}},
      {"default without identifier", std::vector{render_endpoint("a", "A")}, default_unnamed, {"x", "a"}},
      {"enumeration fails", std::nullopt, render_endpoint("d", "D"), {"d"}},
      {"no default", std::vector{render_endpoint("a", "A"), render_endpoint("b", "B")}, std::nullopt, {"a", "b"}},
      {"capture endpoints are not output devices",
       std::vector{capture_endpoint("mic", testing::float_16k_mono()), render_endpoint("a", "A")}, std::nullopt,
       {"a"}},
  };
  for (const Case& c : cases) {
    CaptureRun run;
    run.host.listed = c.listed;
    run.host.default_render = c.fallback;
    run.run_stopped();
    EXPECT_EQ(handles(run.host.built()), c.expected) << c.name;
  }
}

// The i24 endpoint, the endpoint with no format and the f64 endpoint are passed over without a
// build. Failed builds and starts are tried but print nothing, and each stream that starts logs
// its name, rate and sample format.
TEST(CaptureDevices, UnusableDevicesAreSkippedWithoutAMessage) {
  CaptureRun run;
  Endpoint both_formats = render_endpoint("both", "Both", audio::StreamFormat{1, 16000, SampleFormat::F32});
  both_formats.capture_format = audio::StreamFormat{2, 48000, SampleFormat::I16};
  Endpoint no_format = render_endpoint("none", "None", std::nullopt);
  run.host.listed = std::vector{
      both_formats,
      render_endpoint("i24", "I24", audio::StreamFormat{2, 48000, SampleFormat::I24}),
      no_format,
      render_endpoint("nobuild", "NoBuild"),
      render_endpoint("nostart", "NoStart"),
      render_endpoint("i8", std::nullopt, audio::StreamFormat{1, 8000, SampleFormat::I8}),
      render_endpoint("i32", "Thirty-two", audio::StreamFormat{6, 96000, SampleFormat::I32}),
      render_endpoint("u8", "Unsigned", audio::StreamFormat{1, 22050, SampleFormat::U8}),
      render_endpoint("f64", "F64", audio::StreamFormat{2, 48000, SampleFormat::F64}),
  };
  run.host.failing_builds = {"nobuild"};
  run.host.failing_starts = {{"nostart", "DeviceNotAvailable"}};
  run.run_stopped();

  EXPECT_EQ(handles(run.host.built()), (std::vector<std::string>{"both", "nobuild", "nostart", "i8", "i32", "u8"}));
  EXPECT_EQ(run.host.built()[0].format.channels, 2);  // the capture format comes before the render format
  EXPECT_EQ(run.host.built()[0].format.sample_rate, 48000u);
  EXPECT_EQ(run.host.started(), (std::vector<std::string>{"both", "i8", "i32", "u8"}));
  // The endpoint with no name is logged as dispositivo.
  EXPECT_EQ(run.out,
            "[audio] loopback ativo: Both | 48000 Hz | I16\n"
            "[audio] loopback ativo: dispositivo | 8000 Hz | I8\n"
            "[audio] loopback ativo: Thirty-two | 96000 Hz | I32\n"
            "[audio] loopback ativo: Unsigned | 22050 Hz | U8\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(header_data_size(run.wav_path), 0u);  // a finished, empty recording
  EXPECT_EQ(file_bytes(run.wav_path).size(), 44u);
}

// With no output device at all, the capture ends without any stop, closes the sender, never asks
// for the microphone and creates no WAV.
TEST(CaptureDevices, NoOutputDeviceEndsAtOnce) {
  CaptureRun run;
  run.host.default_capture = capture_endpoint("mic", testing::float_16k_mono());
  run.start();  // no stop: the capture must end by itself
  run.join();
  EXPECT_EQ(run.err, "[audio] nenhum dispositivo de saida encontrado\n");
  EXPECT_TRUE(run.offers->closed);
  EXPECT_TRUE(run.host.built().empty());
  EXPECT_FALSE(run.host.capture_default_asked());
  EXPECT_FALSE(std::filesystem::exists(run.wav_path));
}

// Loopback failing on every device ends the run with one message and no WAV, even though a
// microphone is available.
TEST(CaptureDevices, NoLoopbackStartedEndsAtOnceWithoutMicrophone) {
  CaptureRun run;
  run.host.listed = std::vector{render_endpoint("a", "A"), render_endpoint("b", "B")};
  run.host.failing_builds = {"a"};
  run.host.failing_starts = {{"b", "DeviceNotAvailable"}};
  run.host.default_capture = capture_endpoint("mic", testing::float_16k_mono());
  run.start();
  run.join();
  EXPECT_EQ(run.err, "[audio] nenhum loopback conseguiu abrir\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(handles(run.host.built()), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(run.host.capture_default_asked());  // looked up before any stream, never opened
  EXPECT_TRUE(run.offers->closed);
  EXPECT_FALSE(std::filesystem::exists(run.wav_path));
}

// The microphone is opened only with a capture format of a supported sample format (I24 is not
// one). A build failure is silent and a start failure prints the device error. In each case the
// one loopback sample 0.5 still reaches the file as 16383, since 0.5 × 32767 = 16383.5 truncates.
TEST(CaptureMicrophone, OnlyACapturableCaptureFormatIsOpened) {
  Endpoint render_only = capture_endpoint("mic", std::nullopt);
  // No capture format, only a render format, so the endpoint cannot be opened for input.
  render_only.render_format = testing::float_16k_mono();
  struct Case {
    const char* name;
    Endpoint mic;
    bool build_fails;
    std::optional<std::string> start_error;
    std::vector<std::string> expected_built;
    std::string expected_err;
  };
  const Case cases[] = {
      {"usable", capture_endpoint("mic", testing::float_16k_mono()), false, std::nullopt, {"a", "mic"}, ""},
      {"format outside the captured ones", capture_endpoint("mic", audio::StreamFormat{1, 16000, SampleFormat::I24}),
       false, std::nullopt, {"a"}, ""},
      {"render format only", render_only, false, std::nullopt, {"a"}, ""},
      {"build fails", capture_endpoint("mic", testing::float_16k_mono()), true, std::nullopt, {"a", "mic"}, ""},
      {"start fails", capture_endpoint("mic", testing::float_16k_mono()), false, "DeviceNotAvailable",
       {"a", "mic"}, "[audio] play mic: DeviceNotAvailable\n"},
  };
  for (const Case& c : cases) {
    CaptureRun run;
    run.host.listed = std::vector{render_endpoint("a", "A")};
    run.host.default_capture = c.mic;
    if (c.build_fails) run.host.failing_builds = {"mic"};
    if (c.start_error) run.host.failing_starts = {{"mic", *c.start_error}};
    // One mono sample on the loopback; the microphone, even when opened, delivers nothing.
    run.host.delivered_at_start["a"] = {{0.5f}};
    run.run_until_offers(1);
    EXPECT_EQ(handles(run.host.built()), c.expected_built) << c.name;
    EXPECT_EQ(run.err, c.expected_err) << c.name;
    EXPECT_EQ(wav_data(run.wav_path), pcm({16383})) << c.name;  // the recording goes on with loopback alone
  }
}

// The expected values fit a loopback weight of 0.6 and a microphone weight of 0.4. For example,
// 0.5 × 0.6 + 1 × 0.4 = 0.7, and × 32767 = 22936.9, which truncates to 22936. Loopback samples
// past the end of the microphone buffer stay at 0.5 × 32767 → 16383, and extra microphone samples
// are dropped.
TEST(CapturePasses, MixesAndConvertsEachLoopbackBuffer) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    FloatBuffer loopback;
    std::optional<FloatBuffer> mic;
    PcmChunk expected;
  };
  // The limits case expects 1.0 and −1.0 to map to 32767 and −32767, anything above 1 to 32767,
  // anything below −1 to −32768 and NaN to 0; 0.99999 × 32767 = 32766.67 truncates to 32766.
  const Case cases[] = {
      {"longer microphone buffer loses its tail", {0.5f, 0.5f, 0.5f}, FloatBuffer{1, 1, 1, 1, 1},
       pcm({22936, 22936, 22936})},
      {"shorter microphone buffer leaves full gain after it", {0.5f, 0.5f, 0.5f, 0.5f}, FloatBuffer{1, 1},
       pcm({22936, 22936, 16383, 16383})},
      {"negative mix", {0.25f}, FloatBuffer{-0.5f}, pcm({-1638})},
      {"no microphone buffer keeps gain 1.0", {0.5f, 0.25f}, std::nullopt, pcm({16383, 8191})},
      {"limits and truncation", {1.0f, -1.0f, 2.0f, -2.0f, nan, 0.99999f, -1.5f}, std::nullopt,
       pcm({32767, -32767, 32767, -32768, 0, 32766, -32768})},
      {"empty buffer", {}, FloatBuffer{1, 1}, {}},
  };
  for (const Case& c : cases) {
    CaptureRun run;
    run.host.listed = std::vector{render_endpoint("a", "A")};
    run.host.default_capture = capture_endpoint("mic", testing::float_16k_mono());
    run.host.delivered_at_start["a"] = {c.loopback};
    if (c.mic) run.host.delivered_at_start["mic"] = {*c.mic};
    // Stopping after the first offer gives each case exactly one mixed chunk, even an empty one.
    run.run_until_offers(1);
    EXPECT_EQ(run.offers->snapshot(), std::vector<PcmChunk>{c.expected}) << c.name;
    EXPECT_EQ(wav_data(run.wav_path), c.expected) << c.name;
    // The header's data size must match the bytes written; for example, 3 samples give 6.
    EXPECT_EQ(header_data_size(run.wav_path), c.expected.size()) << c.name;
  }
}

// Each pass takes a buffer from the first device that has one and empties the others. a's 0.1 and
// 0.2 give 3276 and 6553 while b's three buffers are discarded, so the third pass takes the newly
// delivered 0.9 (29490).
TEST(CapturePasses, UsesTheFirstDeviceWithABufferAndDrainsTheOthers) {
  CaptureRun run;
  run.host.listed = std::vector{render_endpoint("a", "A"), render_endpoint("b", "B")};
  run.host.delivered_at_start["a"] = {{0.1f}, {0.2f}};
  run.host.delivered_at_start["b"] = {{0.5f}, {0.6f}, {0.7f}};
  run.offers->stop_after = 3;
  run.start();
  // Two offers mean both of a's buffers were used before b gets new audio.
  run.offers->wait_for(2);
  // Had the first pass not drained b, the third pass would take b's 0.5 at once.
  run.host.deliver("b", {0.9f});
  run.offers->wait_for(3);
  run.join();
  EXPECT_EQ(run.offers->snapshot(), (std::vector<PcmChunk>{pcm({3276}), pcm({6553}), pcm({29490})}));
}

// While a stays silent, every b buffer is used in order: 0.1 to 0.5 become 3276, 6553, 9830, 13106
// and 16383.
TEST(CapturePasses, NothingOfALaterDeviceIsLostWhileTheFirstIsSilent) {
  CaptureRun run;
  run.host.listed = std::vector{render_endpoint("a", "A"), render_endpoint("b", "B")};
  run.host.delivered_at_start["b"] = {{0.1f}, {0.2f}, {0.3f}};
  run.offers->stop_after = 5;
  run.start();
  run.offers->wait_for(3);
  run.host.deliver("b", {0.4f});  // arrives while the pass waits on a
  run.host.deliver("b", {0.5f});
  run.offers->wait_for(5);
  run.join();
  EXPECT_EQ(run.offers->snapshot(),
            (std::vector<PcmChunk>{pcm({3276}), pcm({6553}), pcm({9830}), pcm({13106}), pcm({16383})}));
  // The file holds exactly what was offered, in the same order.
  EXPECT_EQ(wav_data(run.wav_path), concat(run.offers->snapshot()));
}

// Microphone buffers wait for loopback audio and are then mixed oldest first: loopback 0.5 meets
// mic 1.0 (22936), and 0.25 meets −0.5 (−1638).
TEST(CapturePasses, MicrophoneWaitsForLoopbackAudioOldestFirst) {
  CaptureRun run;
  run.host.listed = std::vector{render_endpoint("a", "A")};
  run.host.default_capture = capture_endpoint("mic", testing::float_16k_mono());
  run.host.delivered_at_start["mic"] = {{1.0f}, {-0.5f}, {0.0f}};
  run.offers->stop_after = 2;
  run.start();
  // Waits until both the loopback and the microphone have started before judging the idle passes.
  run.host.wait_until_started(2);
  std::this_thread::sleep_for(std::chrono::milliseconds(350));  // several empty passes
  EXPECT_TRUE(run.offers->snapshot().empty());
  // Only the header exists while no loopback audio has come.
  EXPECT_EQ(file_bytes(run.wav_path).size(), 44u);
  run.host.deliver("a", {0.5f});
  run.host.deliver("a", {0.25f});
  run.offers->wait_for(2);
  run.join();
  EXPECT_EQ(run.offers->snapshot(), (std::vector<PcmChunk>{pcm({22936}), pcm({-1638})}));
}

// Refused offers still reach the WAV: three chunks hold four samples, which make 8 data bytes.
TEST(CapturePasses, FullPcmChannelStillGrowsTheFile) {
  CaptureRun run;
  run.host.listed = std::vector{render_endpoint("a", "A")};
  run.host.delivered_at_start["a"] = {{0.1f, 0.2f}, {0.3f}, {0.4f}};
  run.offers->accept = false;
  run.run_until_offers(3);
  EXPECT_EQ(wav_data(run.wav_path), pcm({3276, 6553, 9830, 13106}));
  EXPECT_EQ(header_data_size(run.wav_path), 8u);
}

TEST(CapturePasses, StopRaisedDuringTheWaitEndsAfterAtMostOnePass) {
  CaptureRun run;
  run.host.listed = std::vector{render_endpoint("a", "A")};
  run.start();
  run.host.wait_until_started(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));  // inside a wait on a
  // The stop is raised before any audio arrives, so the three late buffers may yield one offer at
  // most.
  run.stop_flag->store(true);
  run.host.deliver("a", {0.1f});
  run.host.deliver("a", {0.2f});
  run.host.deliver("a", {0.3f});
  run.join();
  auto offered = run.offers->snapshot();
  EXPECT_LE(offered.size(), 1u);
  EXPECT_EQ(wav_data(run.wav_path), concat(offered));
  EXPECT_EQ(header_data_size(run.wav_path), concat(offered).size());
  EXPECT_TRUE(run.offers->closed);
}

// When a's callbacks are dropped, its channel closes, and since a is the first device and empty,
// the loop ends as if stopped. The one sample already taken is finalized in the header as 2 bytes.
TEST(CapturePasses, FirstChannelClosingWhileEmptyEndsLikeAStop) {
  CaptureRun run;
  run.host.listed = std::vector{render_endpoint("a", "A"), render_endpoint("b", "B")};
  run.host.delivered_at_start["a"] = {{0.1f}};
  run.start();
  run.offers->wait_for(1);
  run.host.drop_callbacks("a");  // no stop: only the closed channel can end the loop
  run.join();
  // The stop flag stays down, which shows that the closed channel ended the loop.
  EXPECT_FALSE(run.stop_flag->load());
  EXPECT_EQ(header_data_size(run.wav_path), 2u);
  EXPECT_TRUE(run.offers->closed);
}

// Each stream is released while the header still reads 0 and the sender is open. Then the header
// is written (4 bytes, two samples of 0.5), and only then is the sender closed, with the file at
// 44 + 4 = 48 bytes.
TEST(CaptureEnd, StreamsThenFileThenSenderLast) {
  CaptureRun run;
  run.host.listed = std::vector{render_endpoint("a", "A"), render_endpoint("b", "B")};
  run.host.default_capture = capture_endpoint("mic", testing::float_16k_mono());
  run.host.delivered_at_start["a"] = {{0.5f, 0.5f}};
  std::vector<std::string> events;  // written on the capture thread only
  // Hooks read the file as it stands at the moment of each release or close.
  run.host.on_release = [&](const std::string& handle) {
    events.push_back("release " + handle + " header " + std::to_string(header_data_size(run.wav_path)) +
                     (run.offers->closed ? " closed" : " open"));
  };
  run.offers->on_close = [&] {
    events.push_back("close header " + std::to_string(header_data_size(run.wav_path)) + " size " +
                     std::to_string(file_bytes(run.wav_path).size()));
  };
  run.run_until_offers(1);
  EXPECT_EQ(events, (std::vector<std::string>{"release a header 0 open", "release b header 0 open",
                                              "release mic header 0 open", "close header 4 size 48"}));
}

// A WAV whose parent folder does not exist ends the run at once, with an error after the wav
// prefix, every opened stream released and the sender closed.
TEST(CaptureEnd, WavThatCannotBeCreatedEndsAtOnce) {
  CaptureRun run;
  run.wav_path = run.folder.path() / "missing" / "reuniao_audio.wav";
  run.host.listed = std::vector{render_endpoint("a", "A"), render_endpoint("b", "B")};
  run.host.default_capture = capture_endpoint("mic", testing::float_16k_mono());
  run.start();
  run.join();
  // rfind at position 0 tests only the prefix; the size check then requires some reason text after
  // it.
  EXPECT_EQ(run.err.rfind("[audio] wav: ", 0), 0u) << run.err;
  EXPECT_GT(run.err.size(), std::string("[audio] wav: \n").size());
  // All three streams were opened before the WAV failed, and the microphone is released first.
  EXPECT_EQ(run.host.released(), (std::vector<std::string>{"mic", "a", "b"}));
  EXPECT_TRUE(run.offers->closed);
  EXPECT_FALSE(std::filesystem::exists(run.wav_path));
}

}  // namespace
}  // namespace tallyrec
