// A window's web view, configured from its record: developer extras only when asked, no zoom
// by keyboard unless asked, a dropped file never navigates the page (the layer takes file
// drops), and a response the page cannot show, or one sent as an attachment, becomes a download.
#pragma once

#include <webkit2/webkit2.h>

#include "framework/web_view_hook.h"
#include "framework/window_config.h"

namespace orvane::framework {

// A floating reference, as gtk_container_add expects. The view has been through `web_view_hook`
// (when set) before its first load.
WebKitWebView* make_web_view(const WindowConfig& config, WebKitWebContext* context, const WebViewHook& web_view_hook);

}  // namespace orvane::framework
