// What pages left in a persistent web context in earlier runs that could run again is cleared
// once, when the context is made: service-worker registrations, the HTTP caches, CacheStorage
// and the offline application cache. Cookies and the pages' own storage stay. Navigations wait
// for the sweep to end. Main thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>

namespace orvane::framework {

// Starts the sweep of `context`'s data; the context keeps its outcome.
void start_page_cache_sweep(WebKitWebContext* context);

// Runs `then` once the sweep of `context` has ended: at once when it has ended or the context
// has none, otherwise from the main loop. `cleared` is false when the sweep failed.
void when_page_caches_swept(WebKitWebContext* context, std::function<void(bool cleared)> then);

}  // namespace orvane::framework
