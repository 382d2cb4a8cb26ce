// A socket address for a host written as a numeric IPv4 or IPv6 address, which the shell's
// loopback connections and its look-ups of a listener's owner use as they are, unresolved.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

struct SocketAddress {
  sockaddr_storage address{};
  socklen_t length = 0;
};

// The address of `host` at `port`; nothing when `host` is not a numeric IPv4 or IPv6 address.
std::optional<SocketAddress> numeric_socket_address(const std::string& host, std::uint16_t port);

}  // namespace orvane
