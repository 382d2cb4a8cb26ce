// The page command channel and its permission set, a part of the framework of its own: the
// channel (its key, its script, the hub that answers every call and each web view's end of it),
// acl/ (the permission catalogue, the resolution of the application's capabilities, the check
// of each call) and commands/ (one command table per module, and what the commands act on).
//
// The core reaches this part through one hook: install_page_channel, called by the
// application's set-up, gives the builder the web-view hook that attaches the channel to every
// web view the core makes. Everything the channel keeps for the run lives in that hook.
#pragma once

#include "framework/builder.h"
#include "framework/context.h"
#include "framework/error.h"

namespace orvane::framework {

// Makes the run's channel key, resolves `context`'s capabilities against the core catalogue and
// sets the builder's web-view hook. An error names a capability's reference that does not
// resolve; fatal when the system's random source cannot give the key.
Result<void> install_page_channel(Builder& builder, const Context& context);

}  // namespace orvane::framework
