/*
 * Tests parse_ws_url: valid wss URLs split into four parts, and invalid ones give a short category
 * text.
 */
#include "ws/ws_url.h"

#include <gtest/gtest.h>

namespace tallyrec {
namespace {

TEST(WsUrl, SplitsValidUrls) {
  struct Case {
    const char* url;
    WsUrl expected;
  };
  // Expected parts are the host, the port, the host as written with its port if given (brackets
  // kept for IPv6), and the request target. The port defaults to 443 and a missing path becomes
  // "/". The last case shows query characters that pass unescaped.
  const Case cases[] = {
      {"wss://streaming.assemblyai.com/v3/ws?sample_rate=16000&token=abc",
       {"streaming.assemblyai.com", "443", "streaming.assemblyai.com", "/v3/ws?sample_rate=16000&token=abc"}},
      {"wss://localhost:8443/v3/ws?a=b", {"localhost", "8443", "localhost:8443", "/v3/ws?a=b"}},
      {"wss://[::1]:9000/p", {"::1", "9000", "[::1]:9000", "/p"}},
      {"wss://127.0.0.1?x=%2Fy", {"127.0.0.1", "443", "127.0.0.1", "/?x=%2Fy"}},
      {"wss://h/p?t=a-b_c.d~e!$'()*+,;=:@/?", {"h", "443", "h", "/p?t=a-b_c.d~e!$'()*+,;=:@/?"}},
  };
  for (const Case& c : cases) {
    auto parsed = parse_ws_url(c.url);
    ASSERT_TRUE(parsed) << c.url << ": " << parsed.error();
    EXPECT_EQ(*parsed, c.expected) << c.url;
  }
}

TEST(WsUrl, RejectsInvalidUrlsWithoutQuotingThem) {
  struct Case {
    const char* url;
    const char* error;
  };
  // No expected text holds any part of the URL, so a token in the query never reaches an error.
  // Bad or non-ASCII characters, a broken percent escape, user info and an unclosed bracket all
  // count as invalid uri characters. Port 0, a port over 65535, non-digits or an empty port are
  // invalid ports.
  const Case cases[] = {
      {"wss://h/v3/ws?token=se cret", "HTTP format error: invalid uri character"},
      {"wss://h/v3/ws?token=se\"cret", "HTTP format error: invalid uri character"},
      {"wss://h/v3/ws?token=se#cret", "HTTP format error: invalid uri character"},
      {"wss://h/v3/ws?token=s\xc3\xa9", "HTTP format error: invalid uri character"},
      {"wss://h/v3/ws?token=50%", "HTTP format error: invalid uri character"},
      {"wss://h/v3/ws?token=%zz", "HTTP format error: invalid uri character"},
      {"wss://ho st/v3/ws", "HTTP format error: invalid uri character"},
      {"wss://user@h/v3/ws", "HTTP format error: invalid uri character"},
      {"wss://[::1/v3/ws", "HTTP format error: invalid uri character"},
      {"wss://h:0/v3/ws", "HTTP format error: invalid port"},
      {"wss://h:65536/v3/ws", "HTTP format error: invalid port"},
      {"wss://h:x1/v3/ws", "HTTP format error: invalid port"},
      {"wss://h:/v3/ws", "HTTP format error: invalid port"},
      {"wss://[::1]x/v3/ws", "HTTP format error: invalid port"},
      {"wss:///v3/ws", "URL error: No host name in the URL"},
      {"wss://:443/v3/ws", "URL error: No host name in the URL"},
      {"ws://h/v3/ws", "URL error: URL scheme not supported"},
      {"https://h/v3/ws", "URL error: URL scheme not supported"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_ws_url(c.url);
    ASSERT_FALSE(parsed) << c.url;
    EXPECT_EQ(parsed.error(), c.error) << c.url;
  }
}

}  // namespace
}  // namespace tallyrec
