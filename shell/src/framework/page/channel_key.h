// The run's random key: 32 bytes from the system's random source, made once per run by the
// builder. It guards the page-to-application call channel, so no page can forge a call.
#pragma once

#include <array>

#include "framework/error.h"

namespace orvane::framework {

using ChannelKey = std::array<unsigned char, 32>;

// An error only when the system's random source cannot be read.
Result<ChannelKey> make_channel_key();

}  // namespace orvane::framework
