// One PulseAudio record stream behind the InputStream interface. It asks the server for
// fragments of one packet (PACKET_USEC), is created corked and started by uncorking, and hands
// its data to the data callback on the main loop thread in packets of exactly that length (the
// server sends pieces of any size, often a few milliseconds each; they wait in libpulse's
// queue, untouched, until a whole packet is there, and are then copied once into the packet,
// so packets of one length keep the streams in step however the pieces fall). A loopback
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
  static void on_read(pa_stream* stream, std::size_t readable, void* self);
  // Takes the `readable` bytes queued in the stream: copied into packets while `passing`
  // (each full packet goes to the data callback, a partial one is kept), else dropped.
  void take_pieces(std::size_t readable, bool passing);
  void fill_packets(const std::uint8_t* piece, std::size_t bytes);

  std::shared_ptr<PulseConnection> connection_;
  std::optional<std::uint32_t> monitored_sink_;
  bool sink_running_ = false;  // unknown until the server has told: drop until then
  bool connected_ = false;     // failures after this point go to the error callback
  bool started_ = false;       // from then on the sink's state corks and uncorks the stream
  pa_stream* stream_ = nullptr;
  std::vector<std::uint8_t> packet_;  // one packet's bytes; the first `packet_fill_` are taken
  std::size_t packet_fill_ = 0;
  DataCallback on_data_;
  ErrorCallback on_error_;
};

}  // namespace tallyrec::audio
