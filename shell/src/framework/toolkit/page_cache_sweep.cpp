#include "framework/toolkit/page_cache_sweep.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/log.h"

namespace orvane::framework {
namespace {

constexpr const char* SWEEP_KEY = "orvane-page-cache-sweep";

// Everything a page can leave behind that serves or runs its code again without asking its
// server: the registered service workers, the responses cached on disk and in memory, the
// page's own CacheStorage and the old application cache.
constexpr auto PAGE_CODE_DATA = static_cast<WebKitWebsiteDataTypes>(
    WEBKIT_WEBSITE_DATA_SERVICE_WORKER_REGISTRATIONS | WEBKIT_WEBSITE_DATA_DISK_CACHE |
    WEBKIT_WEBSITE_DATA_MEMORY_CACHE | WEBKIT_WEBSITE_DATA_DOM_CACHE |
    WEBKIT_WEBSITE_DATA_OFFLINE_APPLICATION_CACHE);

struct Sweep {
  std::optional<bool> cleared;  // unset while the sweep runs
  std::vector<std::function<void(bool)>> waiting;
};

Sweep* sweep_of(WebKitWebContext* context) {
  return static_cast<Sweep*>(g_object_get_data(G_OBJECT(context), SWEEP_KEY));
}

// The context came as the call's data with a reference of its own, released here.
void swept(GObject* manager, GAsyncResult* result, gpointer data) {
  auto* context = static_cast<WebKitWebContext*>(data);
  GError* error = nullptr;
  const bool cleared =
      webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(manager), result, &error);
  if (error) {
    log_error(std::string("the web view's stored pages could not be cleared: ") + error->message);
    g_error_free(error);
  }
  if (Sweep* sweep = sweep_of(context)) {
    sweep->cleared = cleared;
    for (auto& then : std::exchange(sweep->waiting, {})) then(cleared);
  }
  g_object_unref(context);
}

}  // namespace

void start_page_cache_sweep(WebKitWebContext* context) {
  g_object_set_data_full(G_OBJECT(context), SWEEP_KEY, new Sweep,
                         [](gpointer sweep) { delete static_cast<Sweep*>(sweep); });
  webkit_website_data_manager_clear(webkit_web_context_get_website_data_manager(context), PAGE_CODE_DATA, 0,
                                    nullptr, swept, g_object_ref(context));
}

void when_page_caches_swept(WebKitWebContext* context, std::function<void(bool cleared)> then) {
  Sweep* sweep = sweep_of(context);
  if (!sweep || sweep->cleared) return then(!sweep || *sweep->cleared);
  sweep->waiting.push_back(std::move(then));
}

}  // namespace orvane::framework
