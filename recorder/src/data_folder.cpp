#include "data_folder.h"

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallyrec {
namespace {

namespace fs = std::filesystem;

std::error_code last_error() { return {errno, std::generic_category()}; }

class UnsafeFolderCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "data folder"; }
  std::string message(int) const override { return std::generic_category().message(EPERM); }
  std::error_condition default_error_condition(int) const noexcept override {
    return std::errc::operation_not_permitted;
  }
};

const UnsafeFolderCategory& unsafe_category() {
  static const UnsafeFolderCategory category;
  return category;
}

std::error_code unsafe_folder() { return {1, unsafe_category()}; }

bool is_link(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// `folder`, opened without following a link, when it is a folder of this user; made private
// first when group or others may write into it.
std::expected<UniqueFd, std::error_code> open_private_folder(const fs::path& folder) {
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir) {
    const std::error_code error = last_error();  // a link fails as "not a directory", like a file
    return std::unexpected(is_link(folder) ? unsafe_folder() : error);
  }
  struct stat info {};
  if (::fstat(dir.get(), &info) != 0) return std::unexpected(last_error());
  if (info.st_uid != ::geteuid()) return std::unexpected(unsafe_folder());
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && ::fchmod(dir.get(), 0700) != 0) {
    return std::unexpected(unsafe_folder());
  }
  return dir;
}

std::expected<UniqueFd, std::error_code> open_private_parent(const fs::path& file) {
  return open_private_folder(file.parent_path().empty() ? "." : file.parent_path());
}

std::expected<UniqueFd, std::error_code> open_in_folder(const fs::path& file, int flags) {
  auto dir = open_private_parent(file);
  if (!dir) return std::unexpected(dir.error());
  UniqueFd fd(::openat(dir->get(), file.filename().c_str(), flags | O_CLOEXEC, 0600));
  if (!fd) return std::unexpected(last_error());
  return fd;
}

// A new file beside `file`, named as replacement_path says, for one writer at a time: one left
// over by a writer that was killed is removed first, so the file is always made afresh here.
std::expected<std::pair<UniqueFd, std::string>, std::error_code> create_temporary_beside(int dir, const fs::path& file) {
  std::string name = replacement_path(file).filename().string();
  if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) return std::unexpected(last_error());
  UniqueFd fd(::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return std::unexpected(last_error());
  return std::pair{std::move(fd), std::move(name)};
}

// The first of the variables that is set names the temporary folder, as for
// std::filesystem::temp_directory_path, which unlike this also wants the folder to exist.
fs::path temporary_folder() {
  for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
    const char* value = ::secure_getenv(name);
    if (!value) continue;
    if (!*value) throw fs::filesystem_error("temporary folder", std::make_error_code(std::errc::no_such_file_or_directory));
    return value;
  }
  return "/tmp";
}

}  // namespace

fs::path data_folder_path() { return temporary_folder() / DATA_DIR_NAME; }

bool is_unsafe_folder(const std::error_code& error) { return error.category() == unsafe_category(); }

std::expected<void, std::error_code> ensure_data_folder(const fs::path& folder) {
  std::error_code ignored;
  if (folder.has_parent_path()) fs::create_directories(folder.parent_path(), ignored);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(last_error());
  auto dir = open_private_folder(folder);
  if (!dir) return std::unexpected(dir.error());
  return {};
}

std::expected<UniqueFd, std::error_code> open_data_file(const fs::path& file, int flags) {
  return open_in_folder(file, flags | O_NOFOLLOW);
}

std::expected<void, std::error_code> replace_data_file(const fs::path& file, std::string_view content) {
  auto dir = open_private_parent(file);
  if (!dir) return std::unexpected(dir.error());
  auto temporary = create_temporary_beside(dir->get(), file);
  if (!temporary) return std::unexpected(temporary.error());
  auto& [fd, name] = *temporary;
  const bool written = write_fully(fd.get(), content.data(), content.size());
  const std::error_code write_error = written ? std::error_code() : last_error();
  fd.reset();
  if (written && ::renameat(dir->get(), name.c_str(), dir->get(), file.filename().c_str()) == 0) return {};
  const std::error_code error = written ? last_error() : write_error;
  (void)::unlinkat(dir->get(), name.c_str(), 0);
  return std::unexpected(error);
}

fs::path replacement_path(const fs::path& file) {
  return file.parent_path() / ("." + file.filename().string() + ".new");
}

std::expected<void, std::error_code> rename_data_file(const fs::path& from, const fs::path& to) {
  auto dir = open_private_parent(to);
  if (!dir) return std::unexpected(dir.error());
  if (::renameat(dir->get(), from.filename().c_str(), dir->get(), to.filename().c_str()) != 0) {
    return std::unexpected(last_error());
  }
  return {};
}

std::expected<void, std::error_code> remove_data_file(const fs::path& file) {
  auto dir = open_private_parent(file);
  if (!dir) return std::unexpected(dir.error());
  if (::unlinkat(dir->get(), file.filename().c_str(), 0) != 0) return std::unexpected(last_error());
  return {};
}

std::expected<std::string, std::error_code> read_data_file(const fs::path& file, FinalLink link) {
  auto fd = open_in_folder(file, link == FinalLink::followed ? O_RDONLY : O_RDONLY | O_NOFOLLOW);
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
