// WebSocket framing as a client speaks it: every message goes out as one masked frame, and
// the server's frames are checked and joined into messages (fragments reassembled, control
// frames passed through, text checked for UTF-8). No I/O here; a violation is described the
// way the recorder prints WebSocket errors ("WebSocket protocol error: ...", ...).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tallyrec {

enum class WsOpcode : std::uint8_t { continuation = 0, text = 1, binary = 2, close = 8, ping = 9, pong = 10 };

using WsMaskKey = std::array<std::uint8_t, 4>;

inline constexpr std::size_t WS_MAX_FRAME_BYTES = 16u << 20;
inline constexpr std::size_t WS_MAX_MESSAGE_BYTES = 64u << 20;

// One complete client frame: FIN set, the opcode, the mask bit, the length and `payload`
// masked with `mask_key`.
std::vector<std::uint8_t> encode_client_frame(WsOpcode opcode, std::span<const std::uint8_t> payload,
                                              const WsMaskKey& mask_key);

struct WsMessage {
  WsOpcode kind;        // text, binary, close, ping or pong
  std::string payload;  // a close message's payload: empty, or the status code and reason

  bool operator==(const WsMessage&) const = default;
};

// Turns the bytes a server sends into messages.
class WsMessageReader {
 public:
  // Reads whole frames from the front of `input` and adds their size to `consumed`. Gives
  // the next message, nothing when more bytes are needed, or the description of a violation
  // (after which the connection is unusable).
  std::expected<std::optional<WsMessage>, std::string> next(std::span<const std::uint8_t> input,
                                                            std::size_t& consumed);

 private:
  std::expected<std::optional<WsMessage>, std::string> add_data_frame(WsOpcode opcode, bool fin,
                                                                      std::string payload);

  std::optional<WsOpcode> fragmented_;  // kind of the message whose fragments are arriving
  std::string message_;
};

}  // namespace tallyrec
