// Who owns the socket at the other end of a loopback TCP connection. Loopback ports are open to
// every user of the machine; the kernel's socket table (the sock_diag netlink interface) tells
// which user created the peer's socket, so a server can serve its own user alone.
#pragma once

#include <optional>
#include <sys/types.h>

namespace tallyrec {

// The user id that owns the peer socket of the connected TCP socket `fd` (IPv4 or IPv6), looked
// up by the connection's exact addresses and ports. Nothing when the lookup fails or the peer's
// socket is gone or closed by its process: a caller that serves only its own user treats that
// as a stranger.
std::optional<uid_t> peer_socket_owner(int fd);

}  // namespace tallyrec
