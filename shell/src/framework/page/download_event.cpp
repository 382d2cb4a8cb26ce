/*
 * Builds the finished-download payload from a DownloadOutcome. Whether a failure is set decides
 * between adding the saved path and adding the failure fields.
 */
#include "framework/page/download_event.h"

namespace orvane::framework {
namespace {

const char* failure_name(DownloadFailure failure) {
  switch (failure) {
    case DownloadFailure::FolderMissing: return "folder-missing";
    case DownloadFailure::FolderNotWritable: return "folder-not-writable";
    case DownloadFailure::NoSpace: return "no-space";
    case DownloadFailure::WriteFailed: return "write-failed";
    case DownloadFailure::Network: return "network";
    case DownloadFailure::Cancelled: return "cancelled";
    case DownloadFailure::ServerRefused: return "server-refused";
  }
  // The switch names every listed failure, so "unknown" is reached only for a value outside them.
  return "unknown";
}

}  // namespace

Json download_payload(const DownloadOutcome& outcome) {
  Json payload{{"url", outcome.url}, {"name", outcome.name}, {"folder", outcome.folder.string()}};
  // With no failure the file was saved, so only the path is added and status and detail are left
  // out.
  if (!outcome.failure) {
    payload["path"] = outcome.path.string();
    return payload;
  }
  payload["error"] = failure_name(*outcome.failure);
  payload["status"] = outcome.status;
  payload["detail"] = outcome.detail;
  return payload;
}

}  // namespace orvane::framework
