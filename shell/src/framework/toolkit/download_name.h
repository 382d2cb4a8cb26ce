// Where a download is saved. The name comes from outside (the server or the page), so only its
// last path component is kept, without control characters, and an existing file is never
// overwritten: the first free "name (n).ext" is taken instead.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace orvane::framework {

inline constexpr const char* FALLBACK_DOWNLOAD_NAME = "download";

// The last "/"-separated component of `suggested` with control characters removed;
// FALLBACK_DOWNLOAD_NAME when that leaves nothing, ".", or "..".
std::string safe_download_name(std::string_view suggested);

// folder / name when `exists` says it is free, else folder / "stem (n)extension" with the
// smallest n from 1 on that is free.
std::filesystem::path free_download_path(const std::filesystem::path& folder, const std::string& name,
                                         const std::function<bool(const std::filesystem::path&)>& exists);

}  // namespace orvane::framework
