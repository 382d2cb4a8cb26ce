// The one place where the core hands a new web view to the page command channel: the
// application's set-up gives the builder this hook once, and every web view the core makes is
// passed to it before its first load, with the label of its window. Main thread only.
#pragma once

#include <functional>
#include <string>

// The engine's own name for the type, so that this header needs none of its headers.
typedef struct _WebKitWebView WebKitWebView;

namespace orvane::framework {

using WebViewHook = std::function<void(const std::string& window_label, WebKitWebView* view)>;

}  // namespace orvane::framework
