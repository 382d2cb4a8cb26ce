// The readiness probe: plain HTTP/1.1 requests for the web interface's address, repeated until
// the back-end server answers with a 2xx or 3xx status line or 30 s have passed. Every kind of
// failure (resolution, connection, send, receive, a short or refused status) costs the same:
// the connection is closed, the probe pauses 250 ms and tries again while time remains.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

inline constexpr int PROBE_DEADLINE_SECS = 30;
inline constexpr int PROBE_RETRY_MS = 250;
inline constexpr int PROBE_READ_TIMEOUT_MS = 2000;
inline constexpr std::size_t PROBE_READ_BYTES = 512;
inline constexpr std::size_t STATUS_PREFIX_BYTES = 10;
inline constexpr std::uint16_t PROBE_DEFAULT_PORT = 80;

// An http URL taken apart: `authority` is the text between "http://" and the next "/", `path`
// the rest from that "/" on (query and fragment unchanged; "/" when there is none), `host` the
// authority up to its last ":", `port` the number after it (PROBE_DEFAULT_PORT when there is no
// ":" or the text is not a decimal number of 0..65535 with an optional leading "+").
struct HttpUrlParts {
  std::string authority;
  std::string path;
  std::string host;
  std::uint16_t port;

  bool operator==(const HttpUrlParts&) const = default;
};

// The parts of `url`, or nullopt when it does not begin with exactly "http://".
std::optional<HttpUrlParts> split_http_url(std::string_view url);

// The probe's pace. The product always runs with these defaults; tests pass shorter ones.
struct ProbeTiming {
  std::chrono::milliseconds deadline{std::chrono::seconds(PROBE_DEADLINE_SECS)};
  std::chrono::milliseconds retry{PROBE_RETRY_MS};
  std::chrono::milliseconds read_timeout{PROBE_READ_TIMEOUT_MS};
};

enum class Readiness { Ready, NotReady };

// Repeats the probe request for `parts` until one attempt is answered with an accepted status
// prefix (Ready) or an attempt would start after the deadline (NotReady). An attempt under way
// at the deadline runs to its end. Blocks the calling thread throughout.
Readiness wait_for_server(const HttpUrlParts& parts, const ProbeTiming& timing = {});

}  // namespace orvane
