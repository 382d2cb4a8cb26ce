/*
 * Turns Boost error codes into the recorder's error texts by testing cases in a fixed order. A
 * cut-off stream comes first, then any TLS category, Beast's HTTP category, aborted operations,
 * failed name lookup, and finally any other code as an IO error. describe_refused_upgrade builds
 * the text for a handshake answered with another status than 101.
 */
#include "ws/ws_error_text.h"

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/status.hpp>

namespace tallyrec {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;

bool is_unresolved_name(const boost::system::error_code& error) {
  return error == asio::error::host_not_found || error == asio::error::host_not_found_try_again ||
         error == asio::error::no_data;
}

// The peer ended the TCP stream (or the TLS session) without the WebSocket closing handshake.
bool is_cut_off(const boost::system::error_code& error) {
  return error == asio::error::eof || error == asio::ssl::error::stream_truncated;
}

bool is_tls_error(const boost::system::error_code& error) {
  return error.category() == asio::error::get_ssl_category() ||
         error.category() == asio::ssl::error::get_stream_category();
}

}  // namespace

std::string describe_ws_error(const boost::system::error_code& error) {
  // Checked first because stream_truncated belongs to a TLS category and would otherwise be
  // described as a TLS error.
  if (is_cut_off(error)) return "WebSocket protocol error: Connection reset without closing handshake";
  if (is_tls_error(error)) return "TLS error: " + error.message();
  // end_of_stream serves only to get Beast's HTTP error category, so every Beast HTTP parse error
  // matches.
  if (error.category() == make_error_code(http::error::end_of_stream).category()) {
    return "HTTP format error: " + error.message();
  }
  // The timer's cancellation of a step shows up as this code, but open_within replaces it with the
  // timeout text.
  if (error == asio::error::operation_aborted) return "Trying to work with closed connection";
  if (is_unresolved_name(error)) return "IO error: could not resolve to any address";
  return "IO error: " + error.message();
}

std::string describe_refused_upgrade(unsigned status) {
  std::string text = "HTTP error: " + std::to_string(status);
  // Example: 401 gives "HTTP error: 401 Unauthorized". A status Beast does not know gives the
  // number alone.
  if (http::int_to_status(status) != http::status::unknown) {
    text += ' ';
    text += http::obsolete_reason(http::int_to_status(status));
  }
  return text;
}

}  // namespace tallyrec
