// Which pages the windows may load from the web interface's address: only what a listener of
// the user's own serves. Another user of the machine may hold that port before the back-end
// server starts, or take it once the server has ended; a load of the address is then refused
// before anything is sent there, and the window shows a note of the shell's in its place.
// Loads of every other address are left to the web view.
#pragma once

#include <sys/types.h>

#include <string_view>

#include "framework/navigation_guard.h"
#include "framework/url.h"

namespace orvane {

// The verdict on loading `uri` when `interface_url` is the web interface's address (its host,
// which is numeric, and port) and `user` the user the shell runs as. A refusal is written on
// standard error with the URI.
framework::NavigationVerdict page_load_verdict(std::string_view uri, const framework::Url& interface_url, uid_t user);

// The guard the windows' navigations pass: page_load_verdict for the user the shell runs as.
framework::NavigationGuard page_load_guard(framework::Url interface_url);

}  // namespace orvane
