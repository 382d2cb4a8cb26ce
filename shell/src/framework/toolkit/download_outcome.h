// How a download ended, as the web view that started it is told: saved, with the file's full
// path, or not saved, with the reason and what the reason needs (the folder, the server's
// status, the engine's own words).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace orvane::framework {

enum class DownloadFailure {
  FolderMissing,      // the download folder is not there and could not be made
  FolderNotWritable,  // the folder is there, but no file may be written into it
  NoSpace,            // the folder's disk has no room for the file
  WriteFailed,        // writing failed for another reason (detail)
  Network,            // the transfer broke off (detail)
  Cancelled,
  ServerRefused,      // the server answered with an error status (status)
};

struct DownloadOutcome {
  std::string url;                        // what was downloaded
  std::string name;                       // the file's name in the folder; empty when none was given yet
  std::filesystem::path folder;           // the download folder
  std::filesystem::path path;             // where the file was saved; empty when it was not
  std::optional<DownloadFailure> failure;
  unsigned status = 0;                    // the server's HTTP status
  std::string detail;                     // the engine's text of the failure
};

}  // namespace orvane::framework
