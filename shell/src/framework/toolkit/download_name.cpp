/*
 * Turns a file name supplied from outside into a name to save under, then finds a path in the
 * folder that does not exist yet.
 */
#include "framework/toolkit/download_name.h"

namespace orvane::framework {

std::string safe_download_name(std::string_view suggested) {
  if (auto slash = suggested.find_last_of('/'); slash != std::string_view::npos)
    suggested = suggested.substr(slash + 1);
  std::string name;
  // Drops bytes below 0x20 and DEL, keeping bytes above 0x7f: "a\tb.txt" becomes "ab.txt".
  for (unsigned char c : suggested)
    if (c >= 0x20 && c != 0x7f) name += static_cast<char>(c);
  if (name.empty() || name == "." || name == "..") return FALLBACK_DOWNLOAD_NAME;
  return name;
}

std::filesystem::path free_download_path(const std::filesystem::path& folder, const std::string& name,
                                         const std::function<bool(const std::filesystem::path&)>& exists) {
  std::filesystem::path candidate = folder / name;
  std::filesystem::path plain(name);
  std::string stem = plain.stem().string();
  std::string extension = plain.extension().string();
  // Numbered names keep the stem and extension: "report.pdf" tries "report (1).pdf", then "report
  // (2).pdf", and so on.
  for (unsigned n = 1; exists(candidate); ++n)
    candidate = folder / (stem + " (" + std::to_string(n) + ")" + extension);
  return candidate;
}

}  // namespace orvane::framework
