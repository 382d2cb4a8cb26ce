/*
 * Checks the texts that describe_ws_error and describe_refused_upgrade give. Error codes of the
 * resolver, sockets, TLS, HTTP and a closed connection each map to one fixed line, and a refused
 * upgrade names its status.
 */
#include "ws/ws_error_text.h"

#include <gtest/gtest.h>

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/http/error.hpp>

namespace tallyrec {
namespace {

namespace asio = boost::asio;

TEST(WsErrorText, OneDescriptionPerKindOfError) {
  struct Case {
    boost::system::error_code error;
    std::string expected;
  };
  // Different codes can share a text: both resolver failures read alike, and a plain end of stream
  // and a truncated TLS stream both count as a missing closing handshake.
  const Case cases[] = {
      {asio::error::host_not_found, "IO error: could not resolve to any address"},
      {asio::error::host_not_found_try_again, "IO error: could not resolve to any address"},
      {asio::error::connection_refused, "IO error: Connection refused"},
      {asio::error::connection_reset, "IO error: Connection reset by peer"},
      {asio::error::eof, "WebSocket protocol error: Connection reset without closing handshake"},
      {asio::ssl::error::stream_truncated, "WebSocket protocol error: Connection reset without closing handshake"},
      {asio::ssl::error::unexpected_result, "TLS error: unexpected result"},
      {boost::beast::http::error::bad_version, "HTTP format error: bad version"},
      {asio::error::operation_aborted, "Trying to work with closed connection"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe_ws_error(c.error), c.expected) << c.error.message();
}

TEST(WsErrorText, RefusedUpgradeNamesTheStatusAndItsReason) {
  EXPECT_EQ(describe_refused_upgrade(401), "HTTP error: 401 Unauthorized");
  EXPECT_EQ(describe_refused_upgrade(503), "HTTP error: 503 Service Unavailable");
  // A status without a known reason phrase gives the number alone.
  EXPECT_EQ(describe_refused_upgrade(299), "HTTP error: 299");
}

}  // namespace
}  // namespace tallyrec
