// The recorder's data folder: the system temporary folder joined with "agente-orvane".
// On Linux the temporary folder is shared between users, so the folder is private: created
// with mode 0700, and refused when it is a symbolic link, belongs to another user or others
// may write into it (they could plant links or pipes there). Every
// file the recorder opens in it goes through open_data_file, which applies that check on the
// open folder itself (no window between the check and the open) and creates files 0600.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

#include "unique_fd.h"

namespace tallyrec {

inline constexpr const char* DATA_DIR_NAME = "agente-orvane";

// temp_directory_path() / DATA_DIR_NAME. Throws std::filesystem::filesystem_error when the
// temporary folder cannot be determined.
std::filesystem::path data_folder_path();

// Creates the folder (and missing parents) with mode 0700 for the folder itself. An error
// when it cannot be created or is not a private folder of this user.
std::expected<void, std::error_code> ensure_data_folder(const std::filesystem::path& folder);

// Opens `file` (whose parent is the data folder) with open(2) `flags`; O_NOFOLLOW and
// O_CLOEXEC are added and new files get mode 0600. Fails with EPERM when the parent folder is
// a symbolic link, not a folder, or not owned by this user.
std::expected<UniqueFd, std::error_code> open_data_file(const std::filesystem::path& file, int flags);

// Deletes `file` from the data folder, with the same check of the folder as open_data_file.
std::expected<void, std::error_code> remove_data_file(const std::filesystem::path& file);

// Reads the whole file through open_data_file.
std::expected<std::string, std::error_code> read_data_file(const std::filesystem::path& file);

}  // namespace tallyrec
