// The recorder's WebSocket layer: a secure client that connects to a wss URL, sends and
// receives messages and closes, with the error texts the recorder prints. The streaming
// session includes only this header; ws_frame, ws_url and ws_error_text are its parts.
//
// The secure WebSocket client of the streaming connection: TLS 1.2/1.3 with SNI and
// certificate and host-name verification against OpenSSL's default verify paths, the opening
// handshake with exactly Host, Connection, Upgrade, Sec-WebSocket-Version and Sec-WebSocket-Key,
// every message one masked frame written out before the send completes (with TCP_NODELAY, so
// that no segment of it waits for an acknowledgement), pings and a Close the peer sends first
// answered by the client itself. A copy of a WsConnection shares the one connection; it lives
// until the last copy is gone.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "ws/ws_frame.h"

namespace tallyrec {

class WsConnection {
 public:
  using Sent = std::expected<void, std::string>;
  // A message; nothing once the peer's Close has been received; or the error's description.
  using Received = std::expected<std::optional<WsMessage>, std::string>;

  // Connects on the calling coroutine's executor, which must be a strand: every later call
  // runs on it. One receive and one send (or close) may be under way at the same time.
  // Failures are described as "IO error: ...", "TLS error: ...", "HTTP error: ...", ...
  // Name resolution, TCP, TLS and the opening handshake together may take `timeout`; then
  // the attempt is abandoned as "IO error: Connection timed out".
  static boost::asio::awaitable<std::expected<WsConnection, std::string>> connect(
      std::string url, std::chrono::steady_clock::duration timeout);

  // Fails once a Close was sent or received, or after a receive failed.
  boost::asio::awaitable<Sent> send(WsOpcode kind, std::span<const std::uint8_t> payload);
  // Sends a Close frame without status code, once.
  boost::asio::awaitable<Sent> close();
  // Answers a ping with a pong, and a Close the peer sent first with a Close, by queueing the
  // reply at once; the ping or close is still handed to the caller.
  boost::asio::awaitable<Received> receive();

 private:
  struct Impl;
  explicit WsConnection(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace tallyrec
