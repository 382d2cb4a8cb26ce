/*
 * Finds the user id that owns a TCP listener by asking the kernel through a sock_diag netlink
 * socket. listener_owner reads the peer address of a connected socket and hands it to
 * listener_owner_at. That function checks the family, opens a netlink socket, sends one request
 * built from the address, and reads one reply. Any failure along this path (getpeername, socket,
 * send, recv, an error reply or a socket that is not listening) yields nothing.
 */
#include "trust/listener_owner.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace orvane {
namespace {

// One netlink message, header followed by the inet_diag request, sent with a single send call as
// one contiguous buffer.
struct DiagRequest {
  nlmsghdr header;
  inet_diag_req_v2 body;
};

// The request for the socket that takes packets sent to `server`: with no remote end given
// (address and port zero) no established connection matches, and the kernel answers with the
// listener that would accept a new connection there.
DiagRequest listener_request(const sockaddr_storage& server) {
  // Zero-initialised, so the destination address and port, the interface and the other unused
  // fields stay zero.
  DiagRequest request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.body.sdiag_family = static_cast<__u8>(server.ss_family);
  request.body.sdiag_protocol = IPPROTO_TCP;
  // idiag_states is a bitmask of TCP states; only the listening state is asked for.
  request.body.idiag_states = 1U << TCP_LISTEN;
  // With no cookie, the kernel matches the socket by its addresses and ports.
  request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  if (server.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(server);
    std::memcpy(request.body.id.idiag_src, &v4.sin_addr, sizeof v4.sin_addr);
    // The port is copied in network byte order, which is how both sockaddr and the request hold
    // it.
    request.body.id.idiag_sport = v4.sin_port;
  } else {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(server);
    std::memcpy(request.body.id.idiag_src, &v6.sin6_addr, sizeof v6.sin6_addr);
    request.body.id.idiag_sport = v6.sin6_port;
  }
  return request;
}

std::optional<uid_t> ask_kernel(int diag, const DiagRequest& request) {
  if (::send(diag, &request, sizeof request, 0) != static_cast<ssize_t>(sizeof request)) return std::nullopt;
  // Only the first message of the reply is examined; the buffer is aligned so it can be read as
  // nlmsghdr.
  alignas(nlmsghdr) char reply[1024];
  const ssize_t got = ::recv(diag, reply, sizeof reply, 0);
  const auto* header = reinterpret_cast<const nlmsghdr*>(reply);
  // NLMSG_OK checks that the received bytes cover the header and the length it states.
  if (got < 0 || !NLMSG_OK(header, static_cast<std::size_t>(got))) return std::nullopt;
  if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
    return std::nullopt;  // NLMSG_ERROR: no such socket
  const auto* entry = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
  // Even a matched entry is accepted only while it is in the listening state.
  if (entry->idiag_state != TCP_LISTEN) return std::nullopt;
  return entry->idiag_uid;
}

}  // namespace

std::optional<uid_t> listener_owner(int fd) {
  SocketAddress server;
  // The length must start at the storage size so getpeername knows how much it may write.
  server.length = sizeof server.address;
  // getpeername fails on a socket that is not connected, which gives nothing.
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&server.address), &server.length) != 0) return std::nullopt;
  return listener_owner_at(server);
}

std::optional<uid_t> listener_owner_at(const SocketAddress& server) {
  // Other families, such as Unix sockets, have no TCP listener to look up.
  if (server.address.ss_family != AF_INET && server.address.ss_family != AF_INET6) return std::nullopt;
  const int diag = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (diag < 0) return std::nullopt;
  const std::optional<uid_t> owner = ask_kernel(diag, listener_request(server.address));
  ::close(diag);
  return owner;
}

}  // namespace orvane
