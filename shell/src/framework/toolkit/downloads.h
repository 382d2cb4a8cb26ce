// Downloads started by the pages of a web context are saved in the user's download folder
// (XDG_DOWNLOAD_DIR, else ~/Downloads, created when missing) under the suggested name, never
// over an existing file.
#pragma once

#include <webkit2/webkit2.h>

namespace orvane::framework {

void save_downloads_in_download_folder(WebKitWebContext* context);

}  // namespace orvane::framework
