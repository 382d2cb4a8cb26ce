#include "http/socket_owner.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstring>

#include "base/unique_fd.h"

namespace tallyrec {
namespace {

struct DiagRequest {
  nlmsghdr header;
  inet_diag_req_v2 body;
};

// Copies the address and port of `address` (AF_INET or AF_INET6) into the diag socket id's fields.
void put_endpoint(const sockaddr_storage& address, __be32 (&ip)[4], __be16& port) {
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    std::memcpy(ip, &v4.sin_addr, sizeof v4.sin_addr);
    port = v4.sin_port;
  } else {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    std::memcpy(ip, &v6.sin6_addr, sizeof v6.sin6_addr);
    port = v6.sin6_port;
  }
}

// The kernel's entry for the socket whose own end is `peer` and whose other end is `local`.
std::optional<uid_t> query_owner(const sockaddr_storage& peer, const sockaddr_storage& local) {
  UniqueFd diag(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (!diag) return std::nullopt;
  DiagRequest request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.body.sdiag_family = static_cast<__u8>(peer.ss_family);
  request.body.sdiag_protocol = IPPROTO_TCP;
  request.body.idiag_states = ~0U;
  request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  put_endpoint(peer, request.body.id.idiag_src, request.body.id.idiag_sport);
  put_endpoint(local, request.body.id.idiag_dst, request.body.id.idiag_dport);
  if (::send(diag.get(), &request, sizeof request, 0) != static_cast<ssize_t>(sizeof request)) return std::nullopt;

  alignas(nlmsghdr) char reply[1024];
  const ssize_t got = ::recv(diag.get(), reply, sizeof reply, 0);
  const auto* header = reinterpret_cast<const nlmsghdr*>(reply);
  if (got < 0 || !NLMSG_OK(header, static_cast<std::size_t>(got))) return std::nullopt;
  if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
    return std::nullopt;  // NLMSG_ERROR: no such socket
  // Without the connection itself the kernel may answer with a listener on the peer's port, or
  // with a socket its process has let go of (no inode), whose owner reads as root: neither counts.
  const auto* entry = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
  if (entry->idiag_state == TCP_LISTEN || entry->idiag_inode == 0) return std::nullopt;
  return entry->idiag_uid;
}

}  // namespace

std::optional<uid_t> peer_socket_owner(int fd) {
  sockaddr_storage peer{};
  sockaddr_storage local{};
  socklen_t peer_length = sizeof peer;
  socklen_t local_length = sizeof local;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0) return std::nullopt;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_length) != 0) return std::nullopt;
  if (peer.ss_family != local.ss_family || (peer.ss_family != AF_INET && peer.ss_family != AF_INET6))
    return std::nullopt;
  return query_owner(peer, local);
}

}  // namespace tallyrec
