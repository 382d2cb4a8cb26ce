#include "data_folder.h"

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallyrec {
namespace {

namespace fs = std::filesystem;

std::error_code last_error() { return {errno, std::generic_category()}; }

// The data folder's own errors: a folder that must not be used, and a file that is not a
// regular one.
enum class DataFolderError { unsafe_folder = 1, not_regular_file };

class DataFolderCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "data folder"; }
  std::string message(int code) const override {
    if (code == static_cast<int>(DataFolderError::not_regular_file)) return "Not a regular file";
    return std::generic_category().message(EPERM);
  }
  std::error_condition default_error_condition(int code) const noexcept override {
    if (code == static_cast<int>(DataFolderError::unsafe_folder)) return std::errc::operation_not_permitted;
    return {code, *this};
  }
};

const DataFolderCategory& data_folder_category() {
  static const DataFolderCategory category;
  return category;
}

std::error_code unsafe_folder() { return {static_cast<int>(DataFolderError::unsafe_folder), data_folder_category()}; }

std::error_code not_regular_file() {
  return {static_cast<int>(DataFolderError::not_regular_file), data_folder_category()};
}

// What a folder that cannot be opened is: unsafe when something else stands at its path (a
// link, a file, a pipe) or it belongs to another user; otherwise `error` as it was.
std::error_code open_failure(const fs::path& folder, std::error_code error) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return error;
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return unsafe_folder();
  return error;
}

// `folder`, opened without following a link, when it is a folder of this user; made private
// first when group or others may write into it.
std::expected<UniqueFd, std::error_code> open_private_folder(const fs::path& folder) {
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir) return std::unexpected(open_failure(folder, last_error()));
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

// A pipe or a device could make open(2) wait for ever, hence O_NONBLOCK until the file is
// known to be a regular one (for which the flag changes nothing).
std::expected<UniqueFd, std::error_code> open_regular_in_folder(const fs::path& file, int flags) {
  auto dir = open_private_parent(file);
  if (!dir) return std::unexpected(dir.error());
  UniqueFd fd(::openat(dir->get(), file.filename().c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (!fd) return std::unexpected(errno == ENXIO ? not_regular_file() : last_error());  // a pipe nobody reads
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(last_error());
  if (!S_ISREG(info.st_mode)) return std::unexpected(not_regular_file());
  if (::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK) != 0) return std::unexpected(last_error());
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

const char* variable(const char* name) {
  const char* value = ::secure_getenv(name);
  return value && *value ? value : nullptr;
}

fs::path home_folder() {
  if (const char* home = variable("HOME")) return home;
  std::vector<char> buffer(16384);
  passwd entry {};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && *found->pw_dir)
    return found->pw_dir;
  throw fs::filesystem_error("home folder", std::make_error_code(std::errc::no_such_file_or_directory));
}

// Where the user's programs keep state that outlives a reboot.
fs::path state_folder() {
  if (const char* state = variable("XDG_STATE_HOME"); state && fs::path(state).is_absolute()) return state;
  return home_folder() / ".local" / "state";
}

// Each missing folder on the way to `folder` is made private to the user, as the folder is.
void create_missing_parents(const fs::path& folder) {
  fs::path prefix;
  for (const fs::path& part : folder.parent_path()) {
    prefix /= part;
    (void)::mkdir(prefix.c_str(), 0700);  // one that is there stays as it is
  }
}

}  // namespace

fs::path data_folder_path() {
  if (const char* tmpdir = variable("TMPDIR")) return fs::path(tmpdir) / DATA_DIR_NAME;
  return state_folder() / DATA_DIR_NAME;
}

bool is_unsafe_folder(const std::error_code& error) { return error == unsafe_folder(); }

std::expected<void, std::error_code> ensure_data_folder(const fs::path& folder) {
  create_missing_parents(folder);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(last_error());
  auto dir = open_private_folder(folder);
  if (!dir) return std::unexpected(dir.error());
  return {};
}

std::expected<UniqueFd, std::error_code> open_data_file(const fs::path& file, int flags) {
  return open_regular_in_folder(file, flags);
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

std::expected<DataFileContent, std::error_code> read_data_file(const fs::path& file) {
  auto fd = open_regular_in_folder(file, O_RDONLY);
  if (!fd) return std::unexpected(fd.error());
  DataFileContent content{};
  if (::fstat(fd->get(), &content.status) != 0) return std::unexpected(last_error());
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd->get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(last_error());
    if (got == 0) return content;
    content.bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace tallyrec
