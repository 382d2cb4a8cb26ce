#include "framework/toolkit/downloads.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "framework/toolkit/download_name.h"

namespace orvane::framework {
namespace {

constexpr const char* FOLLOWED_KEY = "orvane-followed-download";
constexpr const char* REPORT_KEY = "orvane-download-report";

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

// What is known of one download until it finishes; its destination's name is held until then.
struct FollowedDownload {
  DownloadOutcome outcome;
  std::filesystem::path destination;

  ~FollowedDownload() {
    if (!destination.empty()) running_destinations().erase(destination);
  }
};

FollowedDownload& followed(WebKitDownload* download) {
  return *static_cast<FollowedDownload*>(g_object_get_data(G_OBJECT(download), FOLLOWED_KEY));
}

bool taken(const std::filesystem::path& path) {
  if (running_destinations().count(path) != 0) return true;
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

gboolean decide_destination(WebKitDownload* download, const gchar* suggested, gpointer) {
  FollowedDownload& record = followed(download);
  const std::filesystem::path& folder = record.outcome.folder;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  std::filesystem::path target = free_download_path(folder, safe_download_name(suggested ? suggested : ""), taken);
  gchar* uri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
  if (!uri) {
    webkit_download_cancel(download);
    return TRUE;
  }
  running_destinations().insert(target);
  record.destination = target;
  record.outcome.name = target.filename().string();
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

unsigned response_status(WebKitDownload* download) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  return response ? webkit_uri_response_get_status_code(response) : 0;
}

// Whether the folder's disk has no room for what the download brought or announced. The engine
// removes a failed download's file before it tells of the failure, so the room is then what it
// was before the download began.
bool lacks_room(const std::filesystem::path& folder, WebKitDownload* download) {
  struct statvfs disk {};
  if (statvfs(folder.c_str(), &disk) != 0) return false;
  WebKitURIResponse* response = webkit_download_get_response(download);
  guint64 announced = response ? webkit_uri_response_get_content_length(response) : 0;
  guint64 needed = std::max<guint64>({announced, webkit_download_get_received_data_length(download), 1});
  return static_cast<guint64>(disk.f_bavail) * disk.f_frsize < needed;
}

// Why the download failed, from the engine's error and what the folder is like now.
DownloadFailure failure_of(WebKitDownload* download, const GError* error, const std::filesystem::path& folder) {
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) return DownloadFailure::Cancelled;
  if (response_status(download) >= 400) return DownloadFailure::ServerRefused;
  std::error_code ignored;
  if (!std::filesystem::is_directory(folder, ignored)) return DownloadFailure::FolderMissing;
  if (access(folder.c_str(), W_OK | X_OK) != 0) return DownloadFailure::FolderNotWritable;
  if (lacks_room(folder, download)) return DownloadFailure::NoSpace;
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_DESTINATION)) return DownloadFailure::WriteFailed;
  return DownloadFailure::Network;
}

// Emitted before "finished" when a download fails (cancelled included).
void download_failed(WebKitDownload* download, GError* error, gpointer) {
  DownloadOutcome& outcome = followed(download).outcome;
  outcome.failure = failure_of(download, error, outcome.folder);
  outcome.status = response_status(download);
  outcome.detail = error->message;
}

// Emitted once when a download ends, after "failed" when it failed: the web view that started
// it hears how it ended, and its name is no longer held.
void download_finished(WebKitDownload* download, gpointer) {
  DownloadOutcome& outcome = followed(download).outcome;
  const gchar* destination = webkit_download_get_destination(download);
  if (!outcome.failure && destination) {
    gchar* saved = g_filename_from_uri(destination, nullptr, nullptr);
    if (saved) outcome.path = saved;
    g_free(saved);
  }
  WebKitWebView* view = webkit_download_get_web_view(download);
  auto* report = view ? static_cast<DownloadReport*>(g_object_get_data(G_OBJECT(view), REPORT_KEY)) : nullptr;
  if (report) (*report)(outcome);
  g_object_set_data(G_OBJECT(download), FOLLOWED_KEY, nullptr);
}

void forget_download(gpointer record) { delete static_cast<FollowedDownload*>(record); }

void download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  auto* record = new FollowedDownload;
  const gchar* url = webkit_uri_request_get_uri(webkit_download_get_request(download));
  record->outcome.url = url ? url : "";
  record->outcome.folder = download_folder();
  g_object_set_data_full(G_OBJECT(download), FOLLOWED_KEY, record, forget_download);
  g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(download_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(download_finished), nullptr);
}

void forget_report(gpointer report) { delete static_cast<DownloadReport*>(report); }

}  // namespace

void save_downloads_in_download_folder(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(download_started), nullptr);
}

void report_downloads_of(WebKitWebView* view, DownloadReport report) {
  if (!report) {
    g_object_set_data(G_OBJECT(view), REPORT_KEY, nullptr);
    return;
  }
  g_object_set_data_full(G_OBJECT(view), REPORT_KEY, new DownloadReport(std::move(report)), forget_report);
}

}  // namespace orvane::framework
