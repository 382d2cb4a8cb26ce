/*
 * Wraps one PulseAudio record stream and turns the server's pieces of any size into packets of one
 * fixed length. `open` builds the object and calls `connect` under the connection's lock.
 * `connect` creates the stream, sizes the packet buffer, connects the stream corked and waits
 * until it is ready or has failed. `start` sends one cork request that uncorks the stream, or
 * keeps it corked for a monitor whose sink is not running, and waits for the answer. Afterwards
 * `on_read` leaves data queued in libpulse until a whole packet can be completed; `take_pieces`
 * then peeks and drops each piece, and `fill_packets` copies it into `packet_`.
 * `sink_state_changed` updates `sink_running_` and, once `started_` is set, corks or uncorks the
 * stream without waiting.
 */
#include "audio/pulse_input_stream.h"

#include <algorithm>
#include <utility>

namespace tallyrec::audio {
namespace {

// A stream on a device that disappears fails; it is never moved to another device.
constexpr auto RECORD_FLAGS =
    static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);

// Settled means ready, or any state that is no longer good, such as failed or terminated; a stream
// that is still being created keeps the wait going.
bool stream_settled(pa_stream* stream) {
  pa_stream_state_t state = pa_stream_get_state(stream);
  return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
}

// `result` points to the pair that `start` keeps on its stack; the flag is written before
// `signal`, so the waiting thread reads the answer only after it wakes.
void on_success(pa_stream*, int success, void* result) {
  auto* outcome = static_cast<std::pair<PulseConnection*, bool>*>(result);
  outcome->second = success != 0;
  outcome->first->signal();
}

}  // namespace

PulseInputStream::PulseInputStream(std::shared_ptr<PulseConnection> connection,
                                   std::optional<std::uint32_t> monitored_sink, DataCallback on_data,
                                   ErrorCallback on_error)
    : connection_(std::move(connection)),
      monitored_sink_(monitored_sink),
      on_data_(std::move(on_data)),
      on_error_(std::move(on_error)) {}

std::expected<std::unique_ptr<PulseInputStream>, std::string> PulseInputStream::open(
    std::shared_ptr<PulseConnection> connection, const std::string& source,
    std::optional<std::uint32_t> monitored_sink, const pa_sample_spec& spec, DataCallback on_data,
    ErrorCallback on_error) {
  // The lock is declared after the stream, so on failure it is released before the half-built
  // stream is destroyed, and the destructor can take it again.
  std::unique_ptr<PulseInputStream> stream(
      new PulseInputStream(std::move(connection), monitored_sink, std::move(on_data), std::move(on_error)));
  PulseConnection::Lock lock(*stream->connection_);
  auto connected = stream->connect(source, spec);
  if (!connected) return std::unexpected(connected.error());
  return stream;
}

std::expected<void, std::string> PulseInputStream::connect(const std::string& source, const pa_sample_spec& spec) {
  stream_ = pa_stream_new(connection_->context(), "tallyrec", &spec, nullptr);
  if (!stream_) return std::unexpected(connection_->last_error());
  pa_stream_set_state_callback(stream_, on_state, this);
  pa_stream_set_read_callback(stream_, on_read, this);
  // Only monitor streams listen to sink states; the destructor removes the listener whether or not
  // it was added.
  if (monitored_sink_) connection_->add_sink_listener(this);

  pa_buffer_attr attributes{};
  // -1 leaves a field to the server's default; only `fragsize` is set here.
  attributes.maxlength = static_cast<std::uint32_t>(-1);
  attributes.tlength = attributes.prebuf = attributes.minreq = static_cast<std::uint32_t>(-1);
  // For 48000 Hz stereo float32 (8-byte frames), 10 ms gives 480 frames, or 3840 bytes. The
  // one-frame minimum keeps a packet from ever being empty.
  packet_.resize(std::max(pa_usec_to_bytes(PACKET_USEC, &spec), pa_frame_size(&spec)));
  attributes.fragsize = static_cast<std::uint32_t>(packet_.size());
  if (pa_stream_connect_record(stream_, source.c_str(), &attributes, RECORD_FLAGS) < 0) {
    return std::unexpected(connection_->last_error());
  }
  if (!connection_->wait_until([this] { return stream_settled(stream_); })) {
    return std::unexpected("PulseAudio: the server does not answer");
  }
  if (pa_stream_get_state(stream_) != PA_STREAM_READY) return std::unexpected(failure_text());
  // Set only now, so failures while connecting are returned to the caller rather than sent to
  // `on_error_`.
  connected_ = true;
  // Knowing the sink's state now lets start() cork or uncork the stream once and for good.
  if (monitored_sink_ && !connection_->read_sink_state(*monitored_sink_)) return std::unexpected(failure_text());
  return {};
}

// The callbacks are cleared before disconnecting, so state changes caused by the teardown never
// reach this object.
PulseInputStream::~PulseInputStream() {
  PulseConnection::Lock lock(*connection_);
  connection_->remove_sink_listener(this);
  if (!stream_) return;
  pa_stream_set_state_callback(stream_, nullptr, nullptr);
  pa_stream_set_read_callback(stream_, nullptr, nullptr);
  // A stream that has failed or terminated is only unreferenced.
  if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
}

std::expected<void, std::string> PulseInputStream::start() {
  PulseConnection::Lock lock(*connection_);
  if (pa_stream_get_state(stream_) != PA_STREAM_READY) return std::unexpected(failure_text());
  // A change of the sink's state told while this request waits sends its own request, which
  // the server applies after this one.
  started_ = true;
  std::pair<PulseConnection*, bool> outcome{connection_.get(), false};
  // `outcome.second` stays false unless `on_success` reports that the server accepted the request.
  if (!connection_->complete(pa_stream_cork(stream_, corked_now(), on_success, &outcome)) || !outcome.second) {
    return std::unexpected(failure_text());
  }
  return {};
}

// For example, a monitor stream whose sink is not running yet gives 1; a capture stream always
// gives 0.
int PulseInputStream::corked_now() const { return monitored_sink_ && !sink_running_ ? 1 : 0; }

void PulseInputStream::sink_state_changed(std::uint32_t sink_index, bool running) {
  // Other sinks and repeated states are ignored. Before `start`, the state is only recorded, so
  // that `start` picks the right cork value.
  if (sink_index != *monitored_sink_ || running == sink_running_) return;
  sink_running_ = running;
  if (!started_) return;
  // The operation's reference is dropped at once; the outcome of this request is not checked here.
  if (pa_operation* corking = pa_stream_cork(stream_, corked_now(), nullptr, nullptr)) pa_operation_unref(corking);
}

// A killed stream or a missing entity is reported as the fixed text "DeviceNotAvailable".
std::string PulseInputStream::failure_text() const {
  int error = pa_context_errno(connection_->context());
  if (error == PA_ERR_KILLED || error == PA_ERR_NOENTITY) return "DeviceNotAvailable";
  return connection_->last_error();
}

void PulseInputStream::on_state(pa_stream* stream, void* self) {
  auto* input = static_cast<PulseInputStream*>(self);
  // Wakes any thread waiting on the connection, such as the wait in `connect`.
  input->connection_->signal();
  if (input->connected_ && pa_stream_get_state(stream) == PA_STREAM_FAILED) input->on_error_(input->failure_text());
}

void PulseInputStream::on_read(pa_stream*, std::size_t readable, void* self) {
  auto* input = static_cast<PulseInputStream*>(self);
  bool passing = !input->monitored_sink_ || input->sink_running_;
  // A partial packet is discarded, so that stale bytes never join a later packet.
  if (!passing) input->packet_fill_ = 0;
  // Every call into libpulse costs system calls of its own: a piece that cannot complete a
  // packet is left queued where it is until one can.
  if (passing && input->packet_fill_ + readable < input->packet_.size()) return;
  input->take_pieces(readable, passing);
}

void PulseInputStream::take_pieces(std::size_t readable, bool passing) {
  const void* data = nullptr;
  std::size_t bytes = 0;
  // A zero size means the queue is empty. `readable` is reduced by at most its own value, so it
  // cannot wrap below zero.
  while (readable > 0 && pa_stream_peek(stream_, &data, &bytes) == 0 && bytes > 0) {
    if (data && passing) fill_packets(static_cast<const std::uint8_t*>(data), bytes);  // no data: a hole
    pa_stream_drop(stream_);
    readable -= std::min(readable, bytes);
  }
}

void PulseInputStream::fill_packets(const std::uint8_t* piece, std::size_t bytes) {
  while (bytes > 0) {
    // `taken` is at most the room left in the packet. For example, with a 3840-byte packet holding
    // 3000 bytes, a 2000-byte piece gives 840 bytes now and 1160 bytes toward the next packet.
    const std::size_t taken = std::min(bytes, packet_.size() - packet_fill_);
    std::copy_n(piece, taken, packet_.data() + packet_fill_);
    packet_fill_ += taken;
    piece += taken;
    bytes -= taken;
    if (packet_fill_ < packet_.size()) return;
    // The same buffer is refilled after this call returns.
    on_data_(InputData{packet_.data(), packet_.size()});
    packet_fill_ = 0;
  }
}

}  // namespace tallyrec::audio
