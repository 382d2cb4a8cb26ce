/*
 * Encodes the client's masked frames and decodes the server's. parse_header checks a frame header
 * in the buffered bytes or reports that more are needed. WsMessageReader::next takes whole frames,
 * returning control frames at once and passing data frames to add_data_frame, which joins
 * fragments until the final one. The reader keeps fragmented_ and message_ across calls, so bytes
 * must be fed in order. Every violation becomes an error text instead of a message.
 */
#include "ws/ws_frame.h"

#include "base/unicode_text.h"

namespace tallyrec {
namespace {

constexpr std::uint8_t FIN_BIT = 0x80;
constexpr std::uint8_t RESERVED_BITS = 0x70;
constexpr std::uint8_t MASK_BIT = 0x80;
constexpr std::size_t MAX_CONTROL_PAYLOAD = 125;

using ReadResult = std::expected<std::optional<WsMessage>, std::string>;

std::unexpected<std::string> protocol_error(const std::string& violation) {
  return std::unexpected("WebSocket protocol error: " + violation);
}

bool is_known_opcode(std::uint8_t opcode) {
  // 0 to 2 are continuation, text and binary; 8 to 10 are close, ping and pong.
  return opcode <= 2 || (opcode >= 8 && opcode <= 10);
}

bool is_control(WsOpcode opcode) { return static_cast<std::uint8_t>(opcode) >= 8; }

// Status codes a peer may put in a Close frame.
bool is_valid_close_code(unsigned code) {
  // Codes 1004 to 1006, 1015, anything under 1000 and anything from 5000 up are refused.
  return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

std::optional<std::string> close_payload_error(const std::string& payload) {
  if (payload.empty()) return std::nullopt;
  if (payload.size() == 1) return "WebSocket protocol error: close frame of one byte";
  // The code is big-endian: bytes 03 E8 give 1000.
  unsigned code = static_cast<unsigned>(static_cast<std::uint8_t>(payload[0])) << 8 |
                  static_cast<std::uint8_t>(payload[1]);
  if (!is_valid_close_code(code)) return "WebSocket protocol error: invalid close code " + std::to_string(code);
  // The reason after the code must be valid UTF-8.
  if (!is_valid_utf8(std::string_view(payload).substr(2))) return "UTF-8 encoding error";
  return std::nullopt;
}

struct FrameHeader {
  bool fin;
  WsOpcode opcode;
  std::size_t header_size;
  std::uint64_t payload_size;
};

// The header at the front of `input`, nothing while it is incomplete, or a violation.
std::expected<std::optional<FrameHeader>, std::string> parse_header(std::span<const std::uint8_t> input) {
  if (input.size() < 2) return std::nullopt;
  if (input[0] & RESERVED_BITS) return protocol_error("reserved bits are set");
  const std::uint8_t opcode = input[0] & 0x0f;
  if (!is_known_opcode(opcode)) return protocol_error("unknown opcode " + std::to_string(opcode));
  if (input[1] & MASK_BIT) return protocol_error("masked frame from the server");
  FrameHeader header{(input[0] & FIN_BIT) != 0, static_cast<WsOpcode>(opcode), 2, input[1] & 0x7fu};
  // The 7-bit length field: 126 means a 16-bit length follows, 127 a 64-bit one, and any other
  // value is the length itself.
  const std::size_t length_bytes = header.payload_size == 126 ? 2 : header.payload_size == 127 ? 8 : 0;
  if (length_bytes > 0) {
    if (input.size() < 2 + length_bytes) return std::nullopt;
    header.payload_size = 0;
    // Big-endian: bytes 01 00 give 256.
    for (std::size_t i = 0; i < length_bytes; ++i) header.payload_size = header.payload_size << 8 | input[2 + i];
    header.header_size += length_bytes;
    if (header.payload_size >> 63) return protocol_error("frame length with the top bit set");
  }
  // Control frames must be unfragmented and carry at most 125 bytes.
  if (is_control(header.opcode) && (!header.fin || header.payload_size > MAX_CONTROL_PAYLOAD)) {
    return protocol_error("fragmented or oversized control frame");
  }
  // Checked on the header alone, so an oversized frame fails before its payload is waited for.
  if (header.payload_size > WS_MAX_FRAME_BYTES) {
    return std::unexpected("Space limit exceeded: frame of " + std::to_string(header.payload_size) +
                           " bytes, limit " + std::to_string(WS_MAX_FRAME_BYTES));
  }
  return header;
}

void put_length(std::vector<std::uint8_t>& frame, std::size_t size) {
  if (size <= 125) {
    frame.push_back(MASK_BIT | static_cast<std::uint8_t>(size));
    return;
  }
  // Example: 200 bytes give 126 then 00 C8; 70000 bytes give 127 and eight bytes.
  const int length_bytes = size <= 0xffff ? 2 : 8;
  frame.push_back(MASK_BIT | (length_bytes == 2 ? 126 : 127));
  for (int i = length_bytes - 1; i >= 0; --i) frame.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
}

}  // namespace

std::vector<std::uint8_t> encode_client_frame(WsOpcode opcode, std::span<const std::uint8_t> payload,
                                              const WsMaskKey& mask_key) {
  std::vector<std::uint8_t> frame;
  // 14 is the largest header: 2 bytes, an 8-byte length and the 4-byte mask.
  frame.reserve(payload.size() + 14);
  frame.push_back(FIN_BIT | static_cast<std::uint8_t>(opcode));
  put_length(frame, payload.size());
  frame.insert(frame.end(), mask_key.begin(), mask_key.end());
  const std::size_t start = frame.size();
  frame.resize(start + payload.size());
  // The mask key repeats every 4 bytes.
  for (std::size_t i = 0; i < payload.size(); ++i) frame[start + i] = payload[i] ^ mask_key[i % 4];
  return frame;
}

ReadResult WsMessageReader::next(std::span<const std::uint8_t> input, std::size_t& consumed) {
  for (;;) {
    auto header = parse_header(input);
    if (!header) return std::unexpected(header.error());
    // parse_header returns a header only once all of its bytes are there, so the subtraction
    // cannot wrap. An incomplete frame is left unconsumed, while fragments already taken stay
    // counted in consumed and held in message_.
    if (!*header || input.size() - (*header)->header_size < (*header)->payload_size) return std::nullopt;
    const FrameHeader frame = **header;
    const auto* start = input.data() + frame.header_size;
    std::string payload(start, start + frame.payload_size);
    const std::size_t frame_size = frame.header_size + frame.payload_size;
    input = input.subspan(frame_size);
    consumed += frame_size;

    if (is_control(frame.opcode)) {
      if (frame.opcode == WsOpcode::close) {
        if (auto error = close_payload_error(payload)) return std::unexpected(*error);
      }
      return WsMessage{frame.opcode, std::move(payload)};
    }
    auto message = add_data_frame(frame.opcode, frame.fin, std::move(payload));
    // A fragment that does not end its message loops on to the next frame.
    if (!message || *message) return message;
  }
}

ReadResult WsMessageReader::add_data_frame(WsOpcode opcode, bool fin, std::string payload) {
  if (opcode == WsOpcode::continuation) {
    if (!fragmented_) return protocol_error("continuation frame with no message to continue");
    message_ += payload;
  } else {
    if (fragmented_) return protocol_error("new data frame inside a fragmented message");
    // fragmented_ holds the first frame's opcode until the message ends.
    fragmented_ = opcode;
    message_ = std::move(payload);
  }
  // The limit is checked after each fragment is appended.
  if (message_.size() > WS_MAX_MESSAGE_BYTES) {
    return std::unexpected("Space limit exceeded: message longer than " + std::to_string(WS_MAX_MESSAGE_BYTES) +
                           " bytes");
  }
  if (!fin) return std::nullopt;
  WsMessage message{*fragmented_, std::move(message_)};
  fragmented_.reset();
  message_.clear();
  // Text is checked only once whole, since fragments may split a multi-byte character.
  if (message.kind == WsOpcode::text && !is_valid_utf8(message.payload)) return std::unexpected("UTF-8 encoding error");
  return message;
}

}  // namespace tallyrec
