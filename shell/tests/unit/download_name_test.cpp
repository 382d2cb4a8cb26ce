/*
 * Checks how a suggested download name is turned into a safe file name, and how free_download_path
 * numbers a name that is already taken. The existence check is passed in as a function, so a
 * std::set can stand for the file system.
 */
#include "framework/toolkit/download_name.h"

#include <gtest/gtest.h>

#include <set>

namespace orvane::framework {
namespace {

TEST(SafeDownloadName, KeepsOnlyTheLastComponentWithoutControlCharacters) {
  struct Case {
    const char* suggested;
    const char* expected;
  };
  for (const Case& c : {
           // Only the text after the last slash is kept and control characters are removed. An
           // empty name, a "." or a ".." falls back to "download", and non-ASCII letters are kept.
           Case{"relatorio.txt", "relatorio.txt"},
           Case{"../../escape.txt", "escape.txt"},
           Case{"/etc/passwd", "passwd"},
           Case{"a\nb\tc.txt", "abc.txt"},
           Case{"", "download"},
           Case{"dir/", "download"},
           Case{"..", "download"},
           Case{"x/.", "download"},
           Case{"reunião de março.wav", "reunião de março.wav"},
       }) {
    EXPECT_EQ(safe_download_name(c.suggested), c.expected) << c.suggested;
  }
}

TEST(FreeDownloadPath, AddsTheFirstFreeNumberBeforeTheExtension) {
  std::set<std::filesystem::path> taken;
  auto exists = [&](const std::filesystem::path& path) { return taken.count(path) > 0; };
  const std::filesystem::path folder = "/d";
  EXPECT_EQ(free_download_path(folder, "r.txt", exists), "/d/r.txt");
  taken = {"/d/r.txt", "/d/r (1).txt", "/d/r (3).txt"};
  // "(1)" and "(3)" are taken but "(2)" is free, so the first gap is used rather than the next
  // number after the highest.
  EXPECT_EQ(free_download_path(folder, "r.txt", exists), "/d/r (2).txt");
  taken = {"/d/a.tar.gz", "/d/noext", "/d/.hidden"};
  // Only the part after the last dot is the extension. A name whose only dot is at the start, like
  // ".hidden", gets the number at its end.
  EXPECT_EQ(free_download_path(folder, "a.tar.gz", exists), "/d/a.tar (1).gz");
  EXPECT_EQ(free_download_path(folder, "noext", exists), "/d/noext (1)");
  EXPECT_EQ(free_download_path(folder, ".hidden", exists), "/d/.hidden (1)");
}

}  // namespace
}  // namespace orvane::framework
