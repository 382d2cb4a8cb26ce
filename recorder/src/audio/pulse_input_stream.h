// One PulseAudio record stream behind the InputStream interface. It asks the server for
// small fragments, is created corked and started by uncorking, and hands its data to the data
// callback on the main loop thread in packets of exactly one fragment (the server sends pieces
// of any size; gathering them spares the capture thread a wake-up for each, and packets of
// one length keep the streams in step however the pieces fall between wake-ups). A loopback
// stream (on a sink's monitor) is kept corked while that sink is not running, so that the
// server sends no silence, and drops what still arrives then. Only the PulseAudio backend
// includes this header.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_host.h"
#include "audio/pulse_connection.h"

namespace tallyrec::audio {

class PulseInputStream final : public InputStream, private SinkStateListener {
 public:
  // Connects a record stream on `source`; `monitored_sink` is the sink whose monitor it is.
  static std::expected<std::unique_ptr<PulseInputStream>, std::string> open(
      std::shared_ptr<PulseConnection> connection, const std::string& source,
      std::optional<std::uint32_t> monitored_sink, const pa_sample_spec& spec, DataCallback on_data,
      ErrorCallback on_error);
  // Disconnects the stream; its callbacks are destroyed once no call of them can be running.
  ~PulseInputStream() override;

  std::expected<void, std::string> start() override;

 private:
  PulseInputStream(std::shared_ptr<PulseConnection> connection, std::optional<std::uint32_t> monitored_sink,
                   DataCallback on_data, ErrorCallback on_error);
  std::expected<void, std::string> connect(const std::string& source, const pa_sample_spec& spec);
  void sink_state_changed(std::uint32_t sink_index, bool running) override;
  // 1 while a loopback stream's sink is not running (or not yet known to run), else 0.
  int corked_now() const;
  std::string failure_text() const;
  static void on_state(pa_stream* stream, void* self);
  static void on_read(pa_stream* stream, std::size_t bytes, void* self);
  // Calls the data callback for each whole fragment pending and keeps the rest.
  void hand_over_fragments();

  std::shared_ptr<PulseConnection> connection_;
  std::optional<std::uint32_t> monitored_sink_;
  bool sink_running_ = false;  // unknown until the server has told: drop until then
  bool connected_ = false;     // failures after this point go to the error callback
  bool started_ = false;       // from then on the sink's state corks and uncorks the stream
  pa_stream* stream_ = nullptr;
  std::size_t fragment_bytes_ = 0;
  std::vector<std::uint8_t> pending_;  // data received since the last packet handed over
  DataCallback on_data_;
  ErrorCallback on_error_;
};

}  // namespace tallyrec::audio
