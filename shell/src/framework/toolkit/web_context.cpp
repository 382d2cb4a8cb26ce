/*
 * Builds WebKit contexts. A persistent one stores its data and cache in folders created with
 * owner-only access, keeps cookies in an SQLite file in the data folder, and may start a
 * page-cache sweep. An ephemeral one keeps nothing. Both save downloads in the download folder.
 */
#include "framework/toolkit/web_context.h"

#include <cerrno>
#include <cstring>

#include "framework/toolkit/downloads.h"
#include "framework/toolkit/page_cache_sweep.h"

namespace orvane::framework {
namespace {

Result<void> make_private_folder(const std::filesystem::path& folder) {
  // Succeeds when the folder already exists; 0700 applies only to the folders this call creates.
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0)
    return fail("cannot create the folder " + folder.string() + ": " + std::strerror(errno));
  return {};
}

}  // namespace

WebDataFolders web_data_folders(const std::string& identifier) {
  return {std::filesystem::path(g_get_user_data_dir()) / identifier,
          std::filesystem::path(g_get_user_cache_dir()) / identifier};
}

Result<WebKitWebContext*> make_web_context(const WebDataFolders& folders, bool clear_page_caches) {
  // Both folders must exist before the data manager is made; the first failure returns its error.
  for (const auto& folder : {folders.data, folders.cache})
    if (auto made = make_private_folder(folder); !made) return std::unexpected(made.error());
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", folders.data.c_str(), "base-cache-directory", folders.cache.c_str(), nullptr);
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data),
                                               (folders.data / "cookies.sqlite").c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  // The context holds the manager from here on, so this reference is dropped.
  g_object_unref(data);
  // The sweep starts as the context is made, before any view can use it.
  if (clear_page_caches) start_page_cache_sweep(context);
  save_downloads_in_download_folder(context);
  return context;
}

WebKitWebContext* make_ephemeral_web_context() {
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  save_downloads_in_download_folder(context);
  return context;
}

}  // namespace orvane::framework
