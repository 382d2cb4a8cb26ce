// audio/: the platform's audio system as the capture sees it (this header) and its PulseAudio
// implementation, made by pulse_host.h; pulse_connection, pulse_input_stream and
// paced_main_loop are its parts, which no unit outside this folder includes.
//
// What the capture thread needs of the platform's audio system: the endpoints (render and
// capture) with their defaults and formats, and input streams that hand each delivered packet
// to a data callback on the host's own thread. An input stream on a render endpoint records
// what that endpoint plays (loopback). Destroying a stream releases it: it stops, its
// callbacks have returned and will not run again, and they are destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrec::audio {

enum class DataFlow { render, capture };

// Every sample format an endpoint may report, in the order of their names.
enum class SampleFormat {
  I8, I16, I24, I32, I64, U8, U16, U24, U32, U64, F32, F64, DsdU8, DsdU16, DsdU32
};

// "I8", "I16", ..., "DsdU32".
std::string_view sample_format_name(SampleFormat format);

struct StreamFormat {
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
  SampleFormat sample_format = SampleFormat::I16;
};

// A snapshot of one endpoint, taken when it was listed. An absent field is one that could not
// be read: a render endpoint has no default capture format, a capture endpoint no default
// render format.
struct Endpoint {
  DataFlow data_flow = DataFlow::render;
  std::optional<std::string> identifier;  // equal for the same endpoint
  std::optional<std::string> description;  // for display only
  std::optional<StreamFormat> capture_format;
  std::optional<StreamFormat> render_format;
  std::string handle;  // what the host needs to open a stream on it; opaque to callers
};

// One delivered packet: interleaved samples of the stream's sample format.
struct InputData {
  const void* samples = nullptr;
  std::size_t bytes = 0;

  template <typename Sample>
  std::span<const Sample> as() const {
    return {static_cast<const Sample*>(samples), bytes / sizeof(Sample)};
  }
};

using DataCallback = std::move_only_function<void(const InputData&)>;
// Receives the text of an error the stream met while running.
using ErrorCallback = std::move_only_function<void(std::string_view)>;

class InputStream {
 public:
  virtual ~InputStream() = default;
  // The error is the text for the console: "DeviceNotAvailable" for an endpoint that is gone.
  virtual std::expected<void, std::string> start() = 0;
};

class AudioHost {
 public:
  virtual ~AudioHost() = default;

  // Render endpoints first, then capture endpoints, each in a stable order.
  virtual std::expected<std::vector<Endpoint>, std::string> endpoints() = 0;
  virtual std::optional<Endpoint> default_render_endpoint() = 0;
  virtual std::optional<Endpoint> default_capture_endpoint() = 0;

  // Builds a stream that is not yet started. On failure the callbacks are destroyed.
  virtual std::expected<std::unique_ptr<InputStream>, std::string> build_input_stream(
      const Endpoint& endpoint, std::uint16_t channels, std::uint32_t sample_rate,
      SampleFormat sample_format, DataCallback on_data, ErrorCallback on_error) = 0;
};

}  // namespace tallyrec::audio
