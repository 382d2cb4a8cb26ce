// The script the channel places at the start of every top-level page of a window: the page's
// interface to the application's commands, holding the run's channel key where no page script
// can read it (a constant of a closure that nothing the page can reach prints).
#pragma once

#include <string>
#include <string_view>

namespace orvane::framework {

// The name of the script message handler the script posts to.
inline constexpr std::string_view CHANNEL_HANDLER_NAME = "orvane";

// The script's source with `key` (letters and digits only) built in.
std::string channel_script(std::string_view key);

}  // namespace orvane::framework
