/*
 * Fills a SocketAddress by trying the host text first as IPv4 and then as IPv6, with no name
 * resolution.
 */
#include "socket_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace orvane {

std::optional<SocketAddress> numeric_socket_address(const std::string& host, std::uint16_t port) {
  SocketAddress result;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&result.address);
  if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    // The length records how much of the storage belongs to the chosen family.
    result.length = sizeof(sockaddr_in);
    return result;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&result.address);
  if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    result.length = sizeof(sockaddr_in6);
    return result;
  }
  return std::nullopt;
}

}  // namespace orvane
