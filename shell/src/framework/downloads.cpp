/*
 * Makes every WebKit download save into the user's download folder under a name that no existing
 * file or link takes. It does this by hooking each new download's destination decision.
 */
#include "framework/downloads.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "framework/download_name.h"

namespace orvane::framework {
namespace {

std::filesystem::path download_folder() {
  // Prefers the configured XDG download folder and falls back to ~/Downloads.
  if (const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return configured;
  return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

gboolean decide_destination(WebKitDownload* download, const gchar* suggested, gpointer) {
  std::filesystem::path folder = download_folder();
  std::error_code error;
  // A failure to create the folder is ignored. If the folder cannot be written, the download
  // itself fails later.
  std::filesystem::create_directories(folder, error);
  std::filesystem::path target =
      free_download_path(folder, safe_download_name(suggested ? suggested : ""), [](const auto& path) {
        std::error_code ignored;
        return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
      });
  if (gchar* uri = g_filename_to_uri(target.c_str(), nullptr, nullptr)) {
    // Overwriting stays off, so a file appearing between the check and the write makes the
    // download fail rather than replace it.
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
  } else {
    // A path that cannot become a file URI ends the download instead of leaving it without a
    // destination.
    webkit_download_cancel(download);
  }
  // TRUE reports that the destination has been decided, so WebKit does not pick one itself.
  return TRUE;
}

void download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination), nullptr);
}

}  // namespace

void save_downloads_in_download_folder(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(download_started), nullptr);
}

}  // namespace orvane::framework
