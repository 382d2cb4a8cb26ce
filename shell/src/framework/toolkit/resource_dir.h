// The application's resource folder: the folder that holds the running executable, found
// through /proc/self/exe with every symbolic link resolved.
#pragma once

#include <filesystem>

#include "framework/error.h"

namespace orvane::framework {

Result<std::filesystem::path> executable_folder();

}  // namespace orvane::framework
