/*
 * Creates a labelled window. It resolves the start URL, rejects a label that is already in use,
 * picks the web context, builds the NativeWindow and records it under its label, then navigates
 * when a URL resolved. When GTK destroys the window, its label is removed and the main loop may
 * end.
 */
#include "framework/toolkit/window_factory.h"

#include "framework/toolkit/main_thread_state.h"
#include "framework/toolkit/web_context.h"
#include "framework/toolkit/window_url.h"

namespace orvane::framework {
namespace {

// A new reference to the web context the window's view runs in.
Result<WebKitWebContext*> web_context_for(AppCore& core, const WindowConfig& config) {
  // Incognito windows each get their own ephemeral context, never the shared one.
  if (config.incognito) return make_ephemeral_web_context();
  WebDataFolders folders = web_data_folders(core.context.config.identifier);
  const bool clear_page_caches = core.context.config.clear_page_caches;
  // A window that names its own data folder gets a new context every time, still using the shared
  // cache folder.
  if (config.data_directory) {
    folders.data = *config.data_directory;
    return make_web_context(folders, clear_page_caches);
  }
  // The shared context is made by the first window without a folder of its own and kept in
  // core.native; later windows take a new reference to it.
  if (!core.native->web_context) {
    auto made = make_web_context(folders, clear_page_caches);
    if (!made) return made;
    core.native->web_context = *made;
  }
  return WEBKIT_WEB_CONTEXT(g_object_ref(core.native->web_context));
}

}  // namespace

Result<void> create_window(AppCore& core, const WindowConfig& config) {
  auto start = resolve_window_url(config.url, core.context.config.build.app_url);
  if (!start) return std::unexpected(start.error());
  if (core.windows.contains(config.label)) return fail("a window labelled \"" + config.label + "\" exists already");
  auto context = web_context_for(core, config);
  if (!context) return std::unexpected(context.error());
  // Quits the loop with status 0 only when remove returns true.
  auto on_destroyed = [&core, label = config.label] {
    if (core.windows.remove(label)) core.quit_loop(0);
  };
  auto window = std::make_unique<NativeWindow>(config, *context, core.native->icon, core.native->web_view_hook,
                                               core.native->navigation_guard, on_destroyed);
  // Releases the reference that web_context_for returned, once the window has been built.
  g_object_unref(*context);
  core.windows.add(config.label);
  // Navigates only when a URL resolved, and discards any error.
  if (*start) (void)window->navigate(**start);
  core.native->windows.insert_or_assign(config.label, std::move(window));
  return {};
}

}  // namespace orvane::framework
