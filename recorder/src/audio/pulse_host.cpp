/*
 * Implements AudioHost on one PulseConnection made when the host is built. If connecting failed,
 * every method reports that error or nothing. Each query takes the lock, starts a libpulse info
 * operation whose callback fills a Collector, and waits for it with complete(). Sinks become
 * render endpoints whose input streams record the sink's monitor source. Monitor sources are left
 * out of the capture endpoints. Sample formats are mapped both ways, and only four of them can be
 * opened.
 */
#include "audio/pulse_host.h"

#include <utility>

#include "audio/pulse_connection.h"
#include "audio/pulse_input_stream.h"

namespace tallyrec::audio {
namespace {

// The four formats handed over in native byte order keep their names; the others get a name
// outside what the capture accepts, so that such a device is skipped.
SampleFormat sample_format_of(pa_sample_format_t format) {
  // Example: S16BE on a little-endian host is not S16NE, so it falls to the default and gets the
  // name U16.
  switch (format) {
    case PA_SAMPLE_U8: return SampleFormat::U8;
    case PA_SAMPLE_S16NE: return SampleFormat::I16;
    case PA_SAMPLE_S32NE: return SampleFormat::I32;
    case PA_SAMPLE_FLOAT32NE: return SampleFormat::F32;
    // All four 24-bit layouts, of either byte order, report as I24, which pulse_format_of cannot
    // open.
    case PA_SAMPLE_S24LE:
    case PA_SAMPLE_S24BE:
    case PA_SAMPLE_S24_32LE:
    case PA_SAMPLE_S24_32BE: return SampleFormat::I24;
    default: return SampleFormat::U16;
  }
}

// Only these four formats can be opened; any other requested format makes build_input_stream fail.
std::optional<pa_sample_format_t> pulse_format_of(SampleFormat format) {
  switch (format) {
    case SampleFormat::U8: return PA_SAMPLE_U8;
    case SampleFormat::I16: return PA_SAMPLE_S16NE;
    case SampleFormat::I32: return PA_SAMPLE_S32NE;
    case SampleFormat::F32: return PA_SAMPLE_FLOAT32NE;
    default: return std::nullopt;
  }
}

std::optional<StreamFormat> stream_format_of(const pa_sample_spec& spec) {
  // An invalid spec leaves the endpoint's format absent rather than filled with nonsense.
  if (!pa_sample_spec_valid(&spec)) return std::nullopt;
  return StreamFormat{spec.channels, spec.rate, sample_format_of(spec.format)};
}

std::optional<std::string> text_of(const char* text) {
  if (!text) return std::nullopt;
  return std::string(text);
}

// What the host keeps of a sink: the fields of a pa_sink_info point into the server's answer
// and are valid only inside the callback.
struct SinkFacts {
  Endpoint endpoint;
  std::uint32_t index;
  std::string monitor_source;
};

SinkFacts sink_facts(const pa_sink_info& sink) {
  Endpoint endpoint{DataFlow::render, text_of(sink.name), text_of(sink.description), std::nullopt,
                    stream_format_of(sink.sample_spec), sink.name};
  // A sink without a monitor keeps an empty name, which record_source rejects as
  // DeviceNotAvailable.
  return SinkFacts{std::move(endpoint), sink.index, text_of(sink.monitor_source_name).value_or("")};
}

Endpoint capture_endpoint(const pa_source_info& source) {
  return Endpoint{DataFlow::capture, text_of(source.name), text_of(source.description),
                  stream_format_of(source.sample_spec), std::nullopt, source.name};
}

// The source a stream records from, and for a loopback stream the sink whose monitor it is.
struct RecordSource {
  std::string source;
  std::optional<std::uint32_t> monitored_sink;
};

// What an info callback collects for the caller waiting on its operation.
template <typename Found>
struct Collector {
  PulseConnection& connection;
  Found found{};
  bool failed = false;
};

void on_sink(pa_context*, const pa_sink_info* sink, int eol, void* self) {
  auto* collector = static_cast<Collector<std::vector<SinkFacts>>*>(self);
  // A negative eol marks a failed listing, and a positive one the end of the list. The signal on
  // every call lets the waiter re-check.
  if (eol < 0) collector->failed = true;
  if (eol == 0 && sink) collector->found.push_back(sink_facts(*sink));
  collector->connection.signal();
}

void on_source(pa_context*, const pa_source_info* source, int eol, void* self) {
  auto* collector = static_cast<Collector<std::vector<Endpoint>>*>(self);
  if (eol < 0) collector->failed = true;
  // Monitors are left out because each sink already stands for its monitor through loopback.
  bool is_monitor = source && source->monitor_of_sink != PA_INVALID_INDEX;
  if (eol == 0 && source && !is_monitor) collector->found.push_back(capture_endpoint(*source));
  collector->connection.signal();
}

void on_server(pa_context*, const pa_server_info* server, void* self) {
  auto* collector = static_cast<Collector<std::pair<std::string, std::string>>*>(self);
  // A name the server lacks stays empty, and callers then report no default.
  if (server && server->default_sink_name) collector->found.first = server->default_sink_name;
  if (server && server->default_source_name) collector->found.second = server->default_source_name;
  collector->connection.signal();
}

class PulseHost final : public AudioHost {
 public:
  explicit PulseHost(std::expected<std::shared_ptr<PulseConnection>, std::string> connection)
      : connection_(std::move(connection)) {}

  std::expected<std::vector<Endpoint>, std::string> endpoints() override {
    // Holds the connect error when the connection never came up.
    if (!connection_) return std::unexpected(connection_.error());
    PulseConnection::Lock lock(**connection_);
    Collector<std::vector<SinkFacts>> sinks{**connection_};
    // Sinks are listed before sources, which gives the render-first order that endpoints()
    // promises. Each wait runs with the lock held once.
    if (!complete(pa_context_get_sink_info_list(context(), on_sink, &sinks), sinks)) {
      return std::unexpected((*connection_)->last_error());
    }
    std::vector<Endpoint> listed;
    for (SinkFacts& sink : sinks.found) listed.push_back(std::move(sink.endpoint));
    Collector<std::vector<Endpoint>> sources{**connection_};
    if (!complete(pa_context_get_source_info_list(context(), on_source, &sources), sources)) {
      return std::unexpected((*connection_)->last_error());
    }
    for (Endpoint& source : sources.found) listed.push_back(std::move(source));
    return listed;
  }

  std::optional<Endpoint> default_render_endpoint() override {
    if (!connection_) return std::nullopt;
    PulseConnection::Lock lock(**connection_);
    // The sink is looked up by name under the same lock that read the server's default names.
    auto sink = sink_named(default_names().first);
    if (!sink) return std::nullopt;
    return std::move(sink->endpoint);
  }

  std::optional<Endpoint> default_capture_endpoint() override {
    if (!connection_) return std::nullopt;
    PulseConnection::Lock lock(**connection_);
    std::string name = default_names().second;
    // Empty when the server names no default source or its answer did not come.
    if (name.empty()) return std::nullopt;
    Collector<std::vector<Endpoint>> source{**connection_};
    if (!complete(pa_context_get_source_info_by_name(context(), name.c_str(), on_source, &source), source) ||
        source.found.empty()) {
      return std::nullopt;  // also a monitor: no capture endpoint is the default then
    }
    return std::move(source.found.front());
  }

  std::expected<std::unique_ptr<InputStream>, std::string> build_input_stream(
      const Endpoint& endpoint, std::uint16_t channels, std::uint32_t sample_rate, SampleFormat sample_format,
      DataCallback on_data, ErrorCallback on_error) override {
    if (!connection_) return std::unexpected(connection_.error());
    auto format = pulse_format_of(sample_format);
    // The spec is built even for an unsupported format, then rejected. Example: 300 channels
    // narrow to 44, which is valid, so the channels > PA_CHANNELS_MAX test on the unnarrowed value
    // is what catches it.
    pa_sample_spec spec{format.value_or(PA_SAMPLE_INVALID), sample_rate, static_cast<std::uint8_t>(channels)};
    if (!format || channels > PA_CHANNELS_MAX || !pa_sample_spec_valid(&spec)) {
      return std::unexpected("PulseAudio: unsupported stream format");
    }
    // No lock is held here; record_source takes it only for the sink lookup.
    auto source = record_source(endpoint);
    if (!source) return std::unexpected(source.error());
    auto stream = PulseInputStream::open(*connection_, source->source, source->monitored_sink, spec,
                                         std::move(on_data), std::move(on_error));
    if (!stream) return std::unexpected(stream.error());
    return std::unique_ptr<InputStream>(std::move(*stream));
  }

 private:
  pa_context* context() const { return (*connection_)->context(); }

  template <typename Found>
  bool complete(pa_operation* operation, const Collector<Found>& collector) {
    // Success needs both the operation to end as done and the callback to have seen no listing
    // error.
    return (*connection_)->complete(operation) && !collector.failed;
  }

  std::optional<SinkFacts> sink_named(const std::string& name) {
    // An empty name asks the server nothing.
    if (name.empty()) return std::nullopt;
    Collector<std::vector<SinkFacts>> sink{**connection_};
    if (!complete(pa_context_get_sink_info_by_name(context(), name.c_str(), on_sink, &sink), sink) ||
        sink.found.empty()) {
      return std::nullopt;
    }
    return std::move(sink.found.front());
  }

  std::expected<RecordSource, std::string> record_source(const Endpoint& endpoint) {
    // A capture endpoint's handle is already the source name, and no sink is watched.
    if (endpoint.data_flow == DataFlow::capture) return RecordSource{endpoint.handle, std::nullopt};
    PulseConnection::Lock lock(**connection_);
    auto sink = sink_named(endpoint.handle);
    // A sink that is gone or has no monitor gives "DeviceNotAvailable", the text the console
    // expects for a vanished endpoint.
    if (!sink || sink->monitor_source.empty()) return std::unexpected("DeviceNotAvailable");
    return RecordSource{sink->monitor_source, sink->index};
  }

  std::pair<std::string, std::string> default_names() {
    Collector<std::pair<std::string, std::string>> names{**connection_};
    (void)(*connection_)->complete(pa_context_get_server_info(context(), on_server, &names));
    return names.found;
  }

  std::expected<std::shared_ptr<PulseConnection>, std::string> connection_;
};

}  // namespace

// The host is made even when connecting fails; the failure is kept in connection_ and returned by
// its methods.
std::unique_ptr<AudioHost> make_pulse_host() { return std::make_unique<PulseHost>(PulseConnection::connect()); }

}  // namespace tallyrec::audio
