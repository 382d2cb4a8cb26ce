#include "framework/toolkit/downloads.h"

#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "framework/toolkit/download_name.h"

namespace orvane::framework {
namespace {

std::filesystem::path download_folder() {
  if (const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return configured;
  return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

// Destinations given to downloads that have not finished. WebKit creates the file only after
// the name is decided, so two downloads of one name deciding close together would otherwise be
// given the same free name, and the second would fail. Touched on the main thread only.
std::set<std::filesystem::path>& running_destinations() {
  static std::set<std::filesystem::path> destinations;
  return destinations;
}

constexpr const char* DESTINATION_KEY = "orvane-destination";

void release_destination(gpointer data) {
  auto* destination = static_cast<std::filesystem::path*>(data);
  running_destinations().erase(*destination);
  delete destination;
}

bool taken(const std::filesystem::path& path) {
  if (running_destinations().count(path) != 0) return true;
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

gboolean decide_destination(WebKitDownload* download, const gchar* suggested, gpointer) {
  std::filesystem::path folder = download_folder();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  std::filesystem::path target = free_download_path(folder, safe_download_name(suggested ? suggested : ""), taken);
  gchar* uri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
  if (!uri) {
    webkit_download_cancel(download);
    return TRUE;
  }
  running_destinations().insert(target);
  g_object_set_data_full(G_OBJECT(download), DESTINATION_KEY, new std::filesystem::path(target),
                         release_destination);
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

// Emitted after a download succeeds or fails (cancelled included): its name is no longer held.
void download_finished(WebKitDownload* download, gpointer) {
  g_object_set_data(G_OBJECT(download), DESTINATION_KEY, nullptr);
}

void download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(download_finished), nullptr);
}

}  // namespace

void save_downloads_in_download_folder(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(download_started), nullptr);
}

}  // namespace orvane::framework
