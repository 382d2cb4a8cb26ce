#include "capture.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/audio_host.h"
#include "audio/pulse_host.h"
#include "data_folder.h"
#include "float_channel.h"
#include "log.h"
#include "sample_convert.h"
#include "wav_file.h"

namespace tallyrec {
namespace {

using audio::Endpoint;
using audio::SampleFormat;
using audio::StreamFormat;

constexpr std::chrono::milliseconds CAPTURE_POLL_MS{100};
constexpr float LOOPBACK_GAIN = 0.6f;
constexpr float MIC_GAIN = 0.4f;
constexpr float PCM_SCALE = 32767.0f;
constexpr std::array CAPTURE_SAMPLE_FORMATS{SampleFormat::I8, SampleFormat::I16, SampleFormat::I32,
                                            SampleFormat::U8, SampleFormat::F32};

using StreamHandle = std::unique_ptr<audio::InputStream>;

struct Microphone {
  std::optional<Endpoint> endpoint;
  std::optional<StreamFormat> format;
};

bool is_captured(SampleFormat format) { return std::ranges::find(CAPTURE_SAMPLE_FORMATS, format) != CAPTURE_SAMPLE_FORMATS.end(); }

// Equal only when both identifiers could be read and match byte for byte.
bool same_identifier(const Endpoint& a, const Endpoint& b) {
  return a.identifier && b.identifier && *a.identifier == *b.identifier;
}

// The render endpoints in enumeration order, with the default one put first when the
// enumeration did not list it. A failed enumeration counts as an empty one.
std::vector<Endpoint> collect_output_devices(audio::AudioHost& host) {
  std::vector<Endpoint> devices;
  if (auto listed = host.endpoints()) {
    for (Endpoint& endpoint : *listed) {
      if (endpoint.data_flow == audio::DataFlow::render) devices.push_back(std::move(endpoint));
    }
  }
  if (auto fallback = host.default_render_endpoint()) {
    bool listed = std::ranges::any_of(devices, [&](const Endpoint& device) { return same_identifier(device, *fallback); });
    if (!listed) devices.insert(devices.begin(), std::move(*fallback));
  }
  return devices;
}

Microphone find_microphone(audio::AudioHost& host) {
  Microphone microphone{host.default_capture_endpoint(), std::nullopt};
  if (microphone.endpoint) microphone.format = microphone.endpoint->capture_format;
  return microphone;
}

template <typename Sample>
audio::DataCallback converting_callback(void (*convert)(CaptureCallbackState&, std::span<const Sample>),
                                        CaptureCallbackState state) {
  return [convert, state = std::move(state)](const audio::InputData& data) mutable {
    convert(state, data.as<Sample>());
  };
}

// The data callback of a captured format, owning the stream's callback state.
audio::DataCallback data_callback_for(SampleFormat format, CaptureCallbackState state) {
  switch (format) {
    case SampleFormat::I8: return converting_callback(on_input_data_i8, std::move(state));
    case SampleFormat::I16: return converting_callback(on_input_data_i16, std::move(state));
    case SampleFormat::I32: return converting_callback(on_input_data_i32, std::move(state));
    case SampleFormat::U8: return converting_callback(on_input_data_u8, std::move(state));
    case SampleFormat::F32: return converting_callback(on_input_data_f32, std::move(state));
    default: std::unreachable();  // callers pass only formats of CAPTURE_SAMPLE_FORMATS
  }
}

// A stream on `endpoint` in a captured `format` whose data callback sends into `sender`;
// null when building fails.
StreamHandle build_capture_stream(audio::AudioHost& host, const Endpoint& endpoint, const StreamFormat& format,
                                  FloatSender sender) {
  CaptureCallbackState state{std::move(sender), format.channels, format.sample_rate};
  auto stream = host.build_input_stream(endpoint, format.channels, format.sample_rate, format.sample_format,
                                        data_callback_for(format.sample_format, std::move(state)),
                                        on_stream_error);
  if (!stream) return nullptr;
  return std::move(*stream);
}

struct LoopbackStream {
  StreamHandle stream;
  FloatReceiver receiver;
};

// A started loopback stream on one output device; nothing (and no message) when the device
// has no usable format or its stream cannot be built or started.
std::optional<LoopbackStream> open_capture_stream(audio::AudioHost& host, const Endpoint& device) {
  std::optional<StreamFormat> format = device.capture_format ? device.capture_format : device.render_format;
  if (!format) return std::nullopt;
  auto [sender, receiver] = make_float_channel();
  if (!is_captured(format->sample_format)) return std::nullopt;
  StreamHandle stream = build_capture_stream(host, device, *format, std::move(sender));
  if (!stream || !stream->start()) return std::nullopt;
  log_info("[audio] loopback ativo: " + device.description.value_or("dispositivo") + " | " +
           std::to_string(format->sample_rate) + " Hz | " +
           std::string(audio::sample_format_name(format->sample_format)));
  return LoopbackStream{std::move(stream), std::move(receiver)};
}

// The microphone stream, built only for a captured format (the sending end is kept
// otherwise). One that does not start is reported and held all the same.
StreamHandle open_microphone(audio::AudioHost& host, const Microphone& microphone, FloatSender& mic_sender) {
  if (!microphone.endpoint || !microphone.format || !is_captured(microphone.format->sample_format)) return nullptr;
  StreamHandle stream = build_capture_stream(host, *microphone.endpoint, *microphone.format, std::move(mic_sender));
  if (!stream) return nullptr;
  if (auto started = stream->start(); !started) log_error("[audio] play mic: " + started.error());
  return stream;
}

// Weighs the microphone into the loopback samples they overlap; the loopback tail keeps
// full gain and the microphone's tail is dropped.
void mix_microphone(FloatBuffer& loopback, const FloatBuffer& mic) {
  std::size_t overlap = std::min(loopback.size(), mic.size());
  for (std::size_t i = 0; i < overlap; ++i) loopback[i] = loopback[i] * LOOPBACK_GAIN + mic[i] * MIC_GAIN;
}

// 16-bit little-endian PCM: scaled by 32767, clamped, truncated toward zero; NaN gives 0.
// Written into `chunk`, whose room serves pass after pass.
void to_pcm16(const FloatBuffer& samples, PcmChunk& chunk) {
  chunk.resize(samples.size() * 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    float scaled = samples[i] * PCM_SCALE;
    auto value = std::isnan(scaled) ? std::int16_t{0} : static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
    auto bits = static_cast<std::uint16_t>(value);
    chunk[2 * i] = static_cast<std::uint8_t>(bits & 0xff);
    chunk[2 * i + 1] = static_cast<std::uint8_t>(bits >> 8);
  }
}

// The index of the first loopback channel with a buffer waiting, which is moved into `buffer`.
std::optional<std::size_t> pick_loopback(std::vector<FloatReceiver>& receivers, FloatBuffer& buffer) {
  for (std::size_t i = 0; i < receivers.size(); ++i) {
    if (receivers[i].try_receive(buffer) == Receive::value) return i;
  }
  return std::nullopt;
}

// Throws away what waits on every channel but the one a pass uses.
void drain_others(std::vector<FloatReceiver>& receivers, std::size_t used) {
  FloatBuffer discarded;
  for (std::size_t i = 0; i < receivers.size(); ++i) {
    if (i == used) continue;
    while (receivers[i].try_receive(discarded) == Receive::value) {}
  }
}

// A failure of the capture: its line on standard error, and its text to the recording.
void report_audio_failure(const CaptureReport& report, const std::string& text) {
  log_error("[audio] " + text);
  if (report.failed) report.failed(text);
}

// Whether the recording goes ahead now that the capture can record; a refusal with a reason
// is a failure of the capture.
bool recording_goes_ahead(const CaptureReport& report) {
  if (!report.begun) return true;
  auto begun = report.begun();
  if (!begun) report_audio_failure(report, "wav: " + begun.error());
  return begun && *begun;
}

// Passes until the stop flag is seen or the first loopback channel closes while nothing waits.
// Of the chunks the WAV file refuses (a full disk) only the first is reported, until one is
// taken again.
void capture_passes(std::vector<FloatReceiver>& loopback_receivers, FloatReceiver& mic_receiver,
                    PcmSender& pcm_sender, const std::atomic<bool>& stop_flag, WavFile& wav,
                    const CaptureReport& report) {
  FloatBuffer loopback;
  FloatBuffer mic;
  PcmChunk chunk;
  bool wav_failed = false;
  while (!stop_flag.load()) {
    std::optional<std::size_t> used = pick_loopback(loopback_receivers, loopback);
    if (!used) {
      Receive waited = loopback_receivers[0].receive_for(loopback, CAPTURE_POLL_MS);
      if (waited == Receive::timeout) continue;
      if (waited == Receive::closed) break;
      used = 0;
    }
    drain_others(loopback_receivers, *used);
    if (mic_receiver.try_receive(mic) == Receive::value) mix_microphone(loopback, mic);
    to_pcm16(loopback, chunk);
    (void)pcm_sender.try_send(chunk);  // an exact copy; a full channel drops it, the file still gets the chunk
    auto appended = append_pcm(wav, chunk);
    if (!appended && !wav_failed) report_audio_failure(report, "wav: " + appended.error());
    if (appended && wav_failed && report.wav_recovered) report.wav_recovered();
    wav_failed = !appended;
  }
}

}  // namespace

void capture_thread_main(std::unique_ptr<PcmSender> pcm_sender, std::shared_ptr<std::atomic<bool>> stop_flag,
                         std::filesystem::path wav_path, CaptureReport report) {
  run_capture(std::move(pcm_sender), std::move(stop_flag), wav_path, report);
}

void run_capture(std::unique_ptr<PcmSender> pcm_sender, std::shared_ptr<std::atomic<bool>> stop_flag,
                 const std::filesystem::path& wav_path, const CaptureReport& report) {
  std::unique_ptr<audio::AudioHost> host = audio::make_pulse_host();
  run_capture_on(*host, std::move(pcm_sender), std::move(stop_flag), wav_path, report);
}

void run_capture_on(audio::AudioHost& host, std::unique_ptr<PcmSender> pcm_sender,
                    std::shared_ptr<std::atomic<bool>> stop_flag, const std::filesystem::path& wav_path,
                    const CaptureReport& report) {
  // Whatever way this ends, the PCM sender goes last: its release tells the streaming side
  // that the audio is over.
  auto release_hand_off = [&] {
    stop_flag.reset();
    pcm_sender.reset();
  };

  std::vector<Endpoint> devices = collect_output_devices(host);
  if (devices.empty()) {
    report_audio_failure(report, "nenhum dispositivo de saida encontrado");
    release_hand_off();
    return;
  }

  Microphone microphone = find_microphone(host);
  auto [mic_sender, mic_receiver] = make_float_channel();

  std::vector<StreamHandle> loopback_streams;
  std::vector<FloatReceiver> loopback_receivers;
  for (const Endpoint& device : devices) {
    if (auto opened = open_capture_stream(host, device)) {
      loopback_streams.push_back(std::move(opened->stream));
      loopback_receivers.push_back(std::move(opened->receiver));
    }
  }
  auto release_endpoints = [&] {
    microphone = {};
    devices.clear();
  };
  if (loopback_receivers.empty()) {
    report_audio_failure(report, "nenhum loopback conseguiu abrir");
    mic_sender.reset();
    mic_receiver.reset();
    release_endpoints();
    release_hand_off();
    return;
  }

  StreamHandle mic_stream = open_microphone(host, microphone, mic_sender);
  auto release_loopback_streams = [&] {
    for (StreamHandle& stream : loopback_streams) stream.reset();
  };
  auto release_receivers = [&] {
    for (FloatReceiver& receiver : loopback_receivers) receiver.reset();
    mic_receiver.reset();
    mic_sender.reset();
  };

  // A capture that does not get to record leaves no file of its own behind.
  auto wav = create_wav_file(wav_path);
  if (!wav) report_audio_failure(report, "wav: " + wav.error());
  if (!wav || !recording_goes_ahead(report)) {
    if (wav) wav->file.reset();
    (void)remove_data_file(wav_path);
    mic_stream.reset();
    release_loopback_streams();
    release_receivers();
    release_endpoints();
    release_hand_off();
    return;
  }

  capture_passes(loopback_receivers, mic_receiver, *pcm_sender, *stop_flag, *wav, report);

  release_loopback_streams();
  mic_stream.reset();
  finish_wav_file(*wav);
  release_receivers();
  release_endpoints();
  release_hand_off();
}

}  // namespace tallyrec
