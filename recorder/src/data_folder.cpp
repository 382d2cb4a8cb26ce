#include "data_folder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallyrec {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

bool is_private_folder(const struct stat& info) {
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The parent folder of `file`, opened without following a link, when it is ours.
std::expected<UniqueFd, std::error_code> open_private_parent(const std::filesystem::path& file) {
  const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir) {
    if (errno == ELOOP || errno == ENOTDIR) return std::unexpected(std::make_error_code(std::errc::operation_not_permitted));
    return std::unexpected(last_error());
  }
  struct stat info {};
  if (::fstat(dir.get(), &info) != 0) return std::unexpected(last_error());
  if (!is_private_folder(info)) return std::unexpected(std::make_error_code(std::errc::operation_not_permitted));
  return dir;
}

}  // namespace

std::filesystem::path data_folder_path() {
  return std::filesystem::temp_directory_path() / DATA_DIR_NAME;
}

std::expected<void, std::error_code> ensure_data_folder(const std::filesystem::path& folder) {
  std::error_code error;
  if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), error);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(last_error());
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return std::unexpected(last_error());
  if (!is_private_folder(info)) return std::unexpected(std::make_error_code(std::errc::operation_not_permitted));
  return {};
}

std::expected<UniqueFd, std::error_code> open_data_file(const std::filesystem::path& file, int flags) {
  auto dir = open_private_parent(file);
  if (!dir) return std::unexpected(dir.error());
  UniqueFd fd(::openat(dir->get(), file.filename().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return std::unexpected(last_error());
  return fd;
}

std::expected<void, std::error_code> remove_data_file(const std::filesystem::path& file) {
  auto dir = open_private_parent(file);
  if (!dir) return std::unexpected(dir.error());
  if (::unlinkat(dir->get(), file.filename().c_str(), 0) != 0) return std::unexpected(last_error());
  return {};
}

std::expected<std::string, std::error_code> read_data_file(const std::filesystem::path& file) {
  auto fd = open_data_file(file, O_RDONLY);
  if (!fd) return std::unexpected(fd.error());
  std::string content;
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd->get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(last_error());
    if (got == 0) return content;
    content.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace tallyrec
