/*
 * Resolves the /proc/self/exe link to the executable's canonical path and returns its parent
 * folder, or an error carrying the system's message.
 */
#include "framework/toolkit/resource_dir.h"

#include <system_error>

namespace orvane::framework {

Result<std::filesystem::path> executable_folder() {
  std::error_code error;
  std::filesystem::path executable = std::filesystem::canonical("/proc/self/exe", error);
  if (error) return fail("cannot resolve /proc/self/exe: " + error.message());
  return executable.parent_path();
}

}  // namespace orvane::framework
