// Downloads started by the pages of a web context are saved in the user's download folder
// (XDG_DOWNLOAD_DIR, else ~/Downloads, created when missing) under the suggested name, never
// over an existing file, and followed to their end: the web view that started one hears where
// the file was saved, or why it was not. The engine itself removes what a failed download had
// written. Main thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>

#include "framework/toolkit/download_outcome.h"

namespace orvane::framework {

using DownloadReport = std::function<void(const DownloadOutcome&)>;

void save_downloads_in_download_folder(WebKitWebContext* context);

// `report` hears how each download that `view` starts from now on ends; a later call replaces
// it, and an empty one stops the reports.
void report_downloads_of(WebKitWebView* view, DownloadReport report);

}  // namespace orvane::framework
