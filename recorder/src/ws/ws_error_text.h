// The descriptions of the secure WebSocket client's transport errors, as the recorder prints
// them after "[ws] erro de conexao: " and "[ws] erro de leitura: ": "IO error: ...",
// "TLS error: ...", "HTTP format error: ...", "HTTP error: 401 Unauthorized", ... They never
// quote a URL.
#pragma once

#include <boost/system/error_code.hpp>
#include <string>

namespace tallyrec {

// An error of name resolution, TCP, TLS or the HTTP upgrade exchange.
std::string describe_ws_error(const boost::system::error_code& error);

// A handshake answered with another status than 101: "HTTP error: 401 Unauthorized".
std::string describe_refused_upgrade(unsigned status);

}  // namespace tallyrec
