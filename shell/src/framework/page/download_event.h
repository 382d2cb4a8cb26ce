// The event that tells a page how a download it started ended: DOWNLOAD_EVENT with the payload
// {url, name, folder} and either {path} (saved there) or {error, status, detail} (not saved;
// error names the reason: "folder-missing", "folder-not-writable", "no-space", "write-failed",
// "network", "cancelled" or "server-refused").
#pragma once

#include <string_view>

#include "framework/page/commands/arguments.h"
#include "framework/toolkit/download_outcome.h"

namespace orvane::framework {

inline constexpr std::string_view DOWNLOAD_EVENT = "download-finished";

Json download_payload(const DownloadOutcome& outcome);

}  // namespace orvane::framework
