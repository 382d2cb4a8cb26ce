// The readiness probe: on a thread of its own, plain HTTP/1.1 requests for the web interface's
// address, repeated until the back-end server answers with a 2xx or 3xx status line or 30 s
// have passed; then the window "main" loads the interface and is shown, answered or not. Every
// kind of failure (resolution, connection, send, receive, a short or refused status) costs the
// same: the connection is closed, the probe pauses 250 ms and tries again while time remains.
// A server whose listening socket belongs to another user of the machine counts as not
// answering: it is sent nothing, and the window is then not shown (the page-load guard refuses
// the window's navigation to it).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/app.h"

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

// NotReady: no server of the user answered; OtherUsersServer: moreover, at least one attempt
// reached a listener of another user.
enum class Readiness { Ready, NotReady, OtherUsersServer };

// Repeats the probe request for `parts` until one attempt is answered with an accepted status
// prefix by a server of the user the shell runs as (Ready), or an attempt would start after the
// deadline. An attempt under way at the deadline runs to its end. Blocks the calling thread
// throughout.
Readiness wait_for_server(const HttpUrlParts& parts, const ProbeTiming& timing = {});

// The probe thread's body: waits for the server at `url` (a URL that is not http fails at once),
// writes "[orvane] servidor nao respondeu em " + url on standard error when it did not answer,
// then reveals the window "main" either way; except after another user's server, which is
// written as "[orvane] servidor de outro usuario em " + url + ": janela nao exibida", and the
// window is navigated but stays hidden.
void probe_and_reveal(framework::App app, std::string url);

// Starts probe_and_reveal on a detached thread of the default stack size, holding its own
// reference to the application. Fatal when the thread cannot be started.
void start_probe_thread(const framework::App& app, std::string url);

}  // namespace orvane
