/*
 * Tests the WebSocket frame code: encode_client_frame builds one masked frame per call, and
 * WsMessageReader turns server bytes into whole messages or a protocol error. next takes the bytes
 * received so far and a count that it adds to. It yields an error, an empty result while a frame
 * is incomplete, or one message.
 */
#include "ws/ws_frame.h"

#include <gtest/gtest.h>

#include <string_view>

namespace tallyrec {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A frame as a server sends it: unmasked unless asked otherwise.
Bytes server_frame(std::uint8_t opcode, std::string_view payload, bool fin = true, std::uint8_t extra_bits = 0) {
  // First byte: the FIN bit unless a fragment is wanted, any reserved bits the case sets, and the
  // opcode. The mask bit of the second byte is never set, as a server sends.
  Bytes frame{static_cast<std::uint8_t>((fin ? 0x80 : 0) | extra_bits | opcode)};
  if (payload.size() <= 125) {
    frame.push_back(static_cast<std::uint8_t>(payload.size()));
  } else {
    // Payloads over 125 bytes use the 126 marker and a two-byte big-endian length, so this helper
    // covers payloads up to 65535 bytes only. Longer frames are written out byte by byte in the
    // tests.
    frame.push_back(126);
    frame.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
    frame.push_back(static_cast<std::uint8_t>(payload.size()));
  }
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(WsFrame, ClientFramesAreSingleMaskedFramesWithTheShortestLength) {
  const WsMaskKey key{0x12, 0x34, 0x56, 0x78};
  struct Case {
    std::size_t size;
    Bytes length_bytes;  // the second header byte (mask bit included) and the extended length
  };
  // Sizes sit at each edge of the length forms: up to 125 fits in the second byte, 126 through
  // 65535 take two extra bytes, and 65536 needs eight. Every second byte carries the mask bit.
  const Case cases[] = {
      {0, {0x80}},
      {125, {0xfd}},
      {126, {0xfe, 0x00, 0x7e}},
      {5120, {0xfe, 0x14, 0x00}},
      {65535, {0xfe, 0xff, 0xff}},
      {65536, {0xff, 0, 0, 0, 0, 0, 0x01, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    Bytes payload(c.size);
    for (std::size_t i = 0; i < c.size; ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
    const Bytes frame = encode_client_frame(WsOpcode::binary, payload, key);
    ASSERT_EQ(frame.size(), 1 + c.length_bytes.size() + 4 + c.size) << c.size;
    EXPECT_EQ(frame[0], 0x82) << c.size;
    EXPECT_EQ(Bytes(frame.begin() + 1, frame.begin() + 1 + c.length_bytes.size()), c.length_bytes) << c.size;
    const std::size_t key_at = 1 + c.length_bytes.size();
    EXPECT_EQ(Bytes(frame.begin() + key_at, frame.begin() + key_at + 4), Bytes(key.begin(), key.end()));
    // Undoing the mask with key byte i mod 4 must give back the payload, so each payload byte
    // after the four key bytes is checked.
    for (std::size_t i = 0; i < c.size; ++i) ASSERT_EQ(frame[key_at + 4 + i] ^ key[i % 4], payload[i]) << i;
  }
  EXPECT_EQ(encode_client_frame(WsOpcode::text, bytes_of("{}"), key)[0], 0x81);
  // An empty close frame is just the two header bytes and the key.
  EXPECT_EQ(encode_client_frame(WsOpcode::close, {}, key), (Bytes{0x88, 0x80, 0x12, 0x34, 0x56, 0x78}));
}

TEST(WsFrame, ServerFramesBecomeMessagesOrViolations) {
  using Result = std::expected<WsMessage, std::string>;
  const std::string protocol = "WebSocket protocol error: ";
  struct Case {
    const char* name;
    Bytes input;
    Result expected;
  };
  // A control frame may sit between fragments and is returned first, while the text message is
  // still incomplete. A character split over two fragments is accepted once they are joined.
  const Case cases[] = {
      {"text", server_frame(1, "ola"), WsMessage{WsOpcode::text, "ola"}},
      {"binary", server_frame(2, std::string(300, 'x')), WsMessage{WsOpcode::binary, std::string(300, 'x')}},
      {"fragments", joined({server_frame(1, "o", false), server_frame(0, "l", false), server_frame(0, "a")}),
       WsMessage{WsOpcode::text, "ola"}},
      {"a ping between fragments comes first", joined({server_frame(1, "o", false), server_frame(9, "p"), server_frame(0, "la")}),
       WsMessage{WsOpcode::ping, "p"}},
      {"character split over fragments", joined({server_frame(1, "\xc3", false), server_frame(0, "\xa7")}),
       WsMessage{WsOpcode::text, "\xc3\xa7"}},
      {"pong", server_frame(10, ""), WsMessage{WsOpcode::pong, ""}},
      {"empty close", server_frame(8, ""), WsMessage{WsOpcode::close, ""}},
      {"close with code and reason", server_frame(8, "\x03\xe8tchau"), WsMessage{WsOpcode::close, "\x03\xe8tchau"}},
      {"close of one byte", server_frame(8, "\x03"), std::unexpected(protocol + "close frame of one byte")},
      {"close code 1005", server_frame(8, "\x03\xed"), std::unexpected(protocol + "invalid close code 1005")},
      {"close reason not UTF-8", server_frame(8, "\x03\xe8\xff"), std::unexpected("UTF-8 encoding error")},
      {"text not UTF-8", server_frame(1, "a\xc0\x80"), std::unexpected("UTF-8 encoding error")},
      {"reserved bit", server_frame(1, "a", true, 0x40), std::unexpected(protocol + "reserved bits are set")},
      {"unknown opcode", server_frame(3, "a"), std::unexpected(protocol + "unknown opcode 3")},
      {"masked", Bytes{0x81, 0x81, 1, 2, 3, 4, 'a'}, std::unexpected(protocol + "masked frame from the server")},
      {"fragmented ping", server_frame(9, "a", false), std::unexpected(protocol + "fragmented or oversized control frame")},
      {"long ping", server_frame(9, std::string(126, 'a')), std::unexpected(protocol + "fragmented or oversized control frame")},
      {"lone continuation", server_frame(0, "a"), std::unexpected(protocol + "continuation frame with no message to continue")},
      {"text inside fragments", joined({server_frame(1, "a", false), server_frame(1, "b")}),
       std::unexpected(protocol + "new data frame inside a fragmented message")},
      {"frame over the limit", Bytes{0x82, 127, 0, 0, 0, 0, 0x01, 0, 0, 1},
       std::unexpected("Space limit exceeded: frame of 16777217 bytes, limit 16777216")},
      {"top length bit", Bytes{0x82, 127, 0x80, 0, 0, 0, 0, 0, 0, 1}, std::unexpected(protocol + "frame length with the top bit set")},
  };
  for (const Case& c : cases) {
    // A fresh reader per case, so no fragment state carries over between rows.
    WsMessageReader reader;
    std::size_t consumed = 0;
    auto result = reader.next(c.input, consumed);
    if (c.expected) {
      // result holds an error, or an optional that is empty when more bytes are wanted; a valid
      // case needs both to hold a message.
      ASSERT_TRUE(result && *result) << c.name << ": " << (result ? "more bytes wanted" : result.error());
      EXPECT_EQ(**result, *c.expected) << c.name;
    } else {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error(), c.expected.error()) << c.name;
    }
  }
}

TEST(WsFrame, WaitsForWholeFramesAndCountsWhatItTook) {
  const Bytes first = server_frame(1, std::string(200, 'a'));
  const Bytes second = server_frame(2, "b");
  const Bytes input = joined({first, second});
  WsMessageReader reader;
  // Every prefix shorter than the first frame, including none, must give an empty result and take
  // nothing.
  for (std::size_t size = 0; size < first.size(); ++size) {
    std::size_t consumed = 0;
    auto partial = reader.next({input.data(), size}, consumed);
    ASSERT_TRUE(partial && !*partial) << size;
    EXPECT_EQ(consumed, 0u);
  }
  std::size_t consumed = 0;
  auto message = reader.next(input, consumed);
  ASSERT_TRUE(message && *message);
  EXPECT_EQ((*message)->payload, std::string(200, 'a'));
  EXPECT_EQ(consumed, first.size());
  // The same counter is passed again and ends at input.size(), so next adds what it took to
  // consumed rather than setting it.
  message = reader.next(std::span(input).subspan(consumed), consumed);
  ASSERT_TRUE(message && *message);
  EXPECT_EQ(**message, (WsMessage{WsOpcode::binary, "b"}));
  EXPECT_EQ(consumed, input.size());
}

TEST(WsFrame, MessagesOverTheLimitAreRefused) {
  const std::size_t fragment = WS_MAX_FRAME_BYTES;
  Bytes header{0x02, 127, 0, 0, 0, 0, 0x01, 0, 0, 0};
  Bytes input;
  // Fragments of the largest frame size are added until their total passes WS_MAX_MESSAGE_BYTES by
  // up to one fragment. None carries FIN, so only the running total can end the read.
  for (std::size_t i = 0; i * fragment <= WS_MAX_MESSAGE_BYTES; ++i) {
    header[0] = i == 0 ? 0x02 : 0x00;
    input.insert(input.end(), header.begin(), header.end());
    input.resize(input.size() + fragment, 'x');
  }
  WsMessageReader reader;
  std::size_t consumed = 0;
  auto result = reader.next(input, consumed);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Space limit exceeded: message longer than 67108864 bytes");
}

}  // namespace
}  // namespace tallyrec
