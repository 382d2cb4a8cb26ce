// Every navigation of a web view passes this gate before anything of it is requested: it waits
// until the view's web context has cleared what pages stored in earlier runs (when the context
// does that), then asks the application's navigation guard. A refused navigation loads nothing,
// and the view shows the guard's refusal page instead; so does every navigation when the
// clearing failed. Main thread only.
#pragma once

#include <webkit2/webkit2.h>

#include "framework/navigation_guard.h"

namespace orvane::framework {

// `guard` may be empty: then only the clearing is waited for.
void gate_navigations(WebKitWebView* view, NavigationGuard guard);

}  // namespace orvane::framework
