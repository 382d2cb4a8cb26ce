// The recorder's data folder, "agente-orvane": in $TMPDIR when TMPDIR is set, otherwise in the
// user's state folder ($XDG_STATE_HOME, default ~/.local/state), which no other user can
// create first and a reboot does not empty. A TMPDIR may be shared between users, so the
// folder is kept private: it is created with mode 0700, made 0700 again when it is ours but
// others may write into it, and refused when it is a symbolic link, not a folder, or another
// user's (someone else could plant links or pipes there). Every file the recorder opens in it
// goes through open_data_file, which applies that check on the open folder itself (no window
// between the check and the open), creates files 0600 and opens nothing but regular files.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <sys/stat.h>

#include "base/unique_fd.h"

namespace tallyrec {

inline constexpr const char* DATA_DIR_NAME = "agente-orvane";

// DATA_DIR_NAME in $TMPDIR when TMPDIR is set and not empty; otherwise in $XDG_STATE_HOME when
// that is an absolute path, else in the home folder's ".local/state" (HOME, else the user's
// entry in the password database). Neither folder need exist yet. Throws
// std::filesystem::filesystem_error when no home folder can be found.
std::filesystem::path data_folder_path();

// The error of a folder that is a symbolic link, not a folder, belongs to another user or
// cannot be made private. It compares equal to std::errc::operation_not_permitted and reads
// as such.
bool is_unsafe_folder(const std::error_code& error);

// Creates the folder and its missing parents with mode 0700, or checks the one that is there
// as every open does. An error when it cannot be had or is unsafe.
std::expected<void, std::error_code> ensure_data_folder(const std::filesystem::path& folder);

// Opens `file` (whose parent is the data folder) with open(2) `flags`; O_NOFOLLOW and
// O_CLOEXEC are added and new files get mode 0600. Anything but a regular file (a pipe, a
// device, a socket) is opened without waiting and refused as "Not a regular file".
std::expected<UniqueFd, std::error_code> open_data_file(const std::filesystem::path& file, int flags);

// Replaces `file` whole with `content`: written to a new temporary file (0600) beside it,
// then renamed over it, so that a reader finds either the old or the new content. When any
// step fails the temporary file is removed and `file` stays as it was. One writer at a time
// per file: the temporary file's name is fixed.
std::expected<void, std::error_code> replace_data_file(const std::filesystem::path& file, std::string_view content);

// The name beside `file` ("." + its name + ".new") under which its replacement is written
// before it is renamed over `file`.
std::filesystem::path replacement_path(const std::filesystem::path& file);

// Renames `from` over `to`, both in the data folder, with the same check of the folder as
// open_data_file.
std::expected<void, std::error_code> rename_data_file(const std::filesystem::path& from,
                                                      const std::filesystem::path& to);

// Deletes `file` from the data folder, with the same check of the folder as open_data_file.
std::expected<void, std::error_code> remove_data_file(const std::filesystem::path& file);

// A whole file of the data folder, with its status as it was opened.
struct DataFileContent {
  std::string bytes;
  struct stat status;
};

// Reads the whole file, opened as open_data_file opens it.
std::expected<DataFileContent, std::error_code> read_data_file(const std::filesystem::path& file);

}  // namespace tallyrec
