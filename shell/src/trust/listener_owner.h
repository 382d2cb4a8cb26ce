// Who owns the server a loopback TCP address leads to. Loopback ports are open to every user of
// the machine, so another user may bind the web interface's port first; the kernel's socket
// table (the sock_diag netlink interface) tells which user owns the listening socket.
#pragma once

#include <sys/types.h>

#include <optional>

#include "socket_address.h"

namespace orvane {

// The user id that owns the listening socket which accepts connections for the peer address of
// the connected TCP socket `fd` (IPv4 or IPv6). Nothing when the lookup fails or no such
// listener is left: a caller that trusts only its own user does not trust that server.
std::optional<uid_t> listener_owner(int fd);

// The same for the listener that would accept a new connection to `server`, found without
// connecting to it; nothing as well when nothing listens there.
std::optional<uid_t> listener_owner_at(const SocketAddress& server);

}  // namespace orvane
