// The parts of a "wss://host[:port]/path?query" URL that a secure WebSocket connection
// needs, after checking it is a valid URI. A failure is described the way the WebSocket
// client reports connection errors, naming the problem and never quoting the URL (its query
// carries a secret token).
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace tallyrec {

struct WsUrl {
  std::string host;         // name or address to resolve and verify, without brackets or port
  std::string port;         // "443" unless the URL names one
  std::string host_header;  // the authority as written: host, and ":port" when present
  std::string target;       // path and query, as written

  bool operator==(const WsUrl&) const = default;
};

std::expected<WsUrl, std::string> parse_ws_url(std::string_view url);

}  // namespace tallyrec
