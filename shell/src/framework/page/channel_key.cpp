/*
 * Fills the 32-byte key from getrandom, looping because a call may return fewer bytes than asked
 * or be interrupted; EINTR retries, and any other error fails.
 */
#include "framework/page/channel_key.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace orvane::framework {

Result<ChannelKey> make_channel_key() {
  ChannelKey key{};
  size_t filled = 0;
  while (filled < key.size()) {
    ssize_t got = getrandom(key.data() + filled, key.size() - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(std::string("cannot read the system's random source: ") + std::strerror(errno));
    filled += static_cast<size_t>(got);
  }
  return key;
}

}  // namespace orvane::framework
