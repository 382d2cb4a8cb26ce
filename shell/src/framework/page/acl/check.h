// The check of every page call: a command runs only when the resolved set allows it for the
// calling window (or web view) and the kind of page it shows at that moment, and no grant that
// matches refuses it. The channel's own data command is always allowed.
#pragma once

#include <string>
#include <string_view>

#include "framework/error.h"
#include "framework/page/acl/origin.h"
#include "framework/page/acl/resolve.h"

namespace orvane::framework {

// The channel's internal command that hands queued channel data to the page.
inline const CommandKey CHANNEL_FETCH_COMMAND{"channel", "fetch"};

struct Caller {
  std::string_view window_label;
  std::string_view webview_label;
  std::string_view page_uri;  // the address the web view shows when the call is checked
};

// "Command " + the full name + " not allowed by ACL".
std::string refusal_text(std::string_view full_name);

// Success, or the refusal text as the error.
Result<void> check_call(const ResolvedAcl& acl, const CommandKey& command, const Caller& caller,
                        const Origin& app_origin);

}  // namespace orvane::framework
