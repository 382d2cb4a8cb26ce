// A fresh private folder (mode 0700, like the data folder) for one test, removed afterwards.
// It lies under $UNIT_TEST_TMP when the test runner sets it, else under the temporary folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace tallyrec::testing {

class TempFolder {
 public:
  TempFolder() {
    const char* root = std::getenv("UNIT_TEST_TMP");
    const std::filesystem::path base = root && *root ? root : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(base);
    std::string pattern = (base / "folder-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace tallyrec::testing
