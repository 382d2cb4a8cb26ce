#include "data_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

namespace tallyrec {
namespace {

namespace fs = std::filesystem;

class DataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/data-folder-test.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(DataFolderTest, CreatesAPrivateFolderAndPrivateFiles) {
  const fs::path folder = root_ / "a" / DATA_DIR_NAME;
  ASSERT_TRUE(ensure_data_folder(folder));
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  auto fd = open_data_file(folder / "f.txt", O_WRONLY | O_CREAT | O_TRUNC);
  ASSERT_TRUE(fd);
  ASSERT_EQ(::write(fd->get(), "abc", 3), 3);
  ASSERT_EQ(::stat((folder / "f.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(read_data_file(folder / "f.txt").value(), "abc");
  EXPECT_TRUE(ensure_data_folder(folder)) << "an existing folder is used as it is";
  EXPECT_TRUE(remove_data_file(folder / "f.txt"));
  EXPECT_FALSE(fs::exists(folder / "f.txt"));
  EXPECT_FALSE(remove_data_file(folder / "f.txt")) << "a missing file is reported";
}

TEST_F(DataFolderTest, RefusesASymlinkedFolderAndLinkedFiles) {
  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directory(elsewhere);
  const fs::path folder = root_ / DATA_DIR_NAME;
  fs::create_directory_symlink(elsewhere, folder);
  auto ensured = ensure_data_folder(folder);
  ASSERT_FALSE(ensured);
  EXPECT_TRUE(is_unsafe_folder(ensured.error()));
  auto fd = open_data_file(folder / "live_transcript.json", O_WRONLY | O_CREAT | O_TRUNC);
  ASSERT_FALSE(fd);
  EXPECT_EQ(fd.error(), std::errc::operation_not_permitted);
  EXPECT_EQ(fd.error().message(), "Operation not permitted");
  EXPECT_FALSE(fs::exists(elsewhere / "live_transcript.json"));

  { auto fd = ::open((elsewhere / "reuniao_audio.wav").c_str(), O_WRONLY | O_CREAT, 0600); ::close(fd); }
  EXPECT_FALSE(remove_data_file(folder / "reuniao_audio.wav"));
  EXPECT_TRUE(fs::exists(elsewhere / "reuniao_audio.wav")) << "nothing is deleted through a linked folder";

  const fs::path real = root_ / "real";
  ASSERT_TRUE(ensure_data_folder(real));
  fs::create_symlink(elsewhere / "target", real / "link");
  EXPECT_FALSE(open_data_file(real / "link", O_WRONLY | O_CREAT | O_TRUNC)) << "a linked file is not followed";
  EXPECT_FALSE(fs::exists(elsewhere / "target"));
  EXPECT_FALSE(read_data_file(real / "link", FinalLink::followed)) << "a dangling link reads as missing";

  { auto fd = ::open((elsewhere / "target").c_str(), O_WRONLY | O_CREAT, 0600); ::write(fd, "tok", 3); ::close(fd); }
  EXPECT_FALSE(read_data_file(real / "link"));
  EXPECT_EQ(read_data_file(real / "link", FinalLink::followed).value(), "tok") << "a file left by another program";
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A file replaced whole: the new content under the old name, private, never written through
// a link there, and nothing else left in the folder.
TEST_F(DataFolderTest, ReplacingAFileRenamesANewOneOverIt) {
  const fs::path folder = root_ / DATA_DIR_NAME;
  ASSERT_TRUE(ensure_data_folder(folder));
  const fs::path file = folder / "live_transcript.json";
  const fs::path elsewhere = root_ / "elsewhere.json";
  struct Case {
    const char* name;
    std::function<void()> before;
  };
  const Case cases[] = {
      {"no file yet", [] {}},
      {"a longer file", [&] { ASSERT_TRUE(replace_data_file(file, std::string(5000, 'x'))); }},
      {"a link in its place", [&] { fs::remove(file); fs::create_symlink(elsewhere, file); }},
      {"a link left where the new file goes", [&] { fs::create_symlink(elsewhere, folder / ".live_transcript.json.new"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.before();
    ASSERT_TRUE(replace_data_file(file, R"({"new":true})"));
    EXPECT_EQ(read_data_file(file).value(), R"({"new":true})");
    struct stat info {};
    ASSERT_EQ(::lstat(file.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"live_transcript.json"});
    EXPECT_FALSE(fs::exists(elsewhere));
  }
}

// A write that fails (here the file-size limit, as a full disk would) keeps the old file.
TEST_F(DataFolderTest, AFailedReplacementLeavesTheOldFile) {
  const fs::path folder = root_ / DATA_DIR_NAME;
  ASSERT_TRUE(ensure_data_folder(folder));
  const fs::path file = folder / "live_transcript.json";
  ASSERT_TRUE(replace_data_file(file, "old"));
  const pid_t child = ::fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit bound{100, 100};
    if (::setrlimit(RLIMIT_FSIZE, &bound) != 0) ::_exit(2);
    auto replaced = replace_data_file(file, std::string(1000, 'n'));
    ::_exit(!replaced && replaced.error() == std::errc::file_too_large ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(read_data_file(file).value(), "old");
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"live_transcript.json"});
}

TEST_F(DataFolderTest, RefusesAFolderOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the folder to another user";
  const fs::path folder = root_ / DATA_DIR_NAME;
  ASSERT_TRUE(ensure_data_folder(folder));
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  auto ensured = ensure_data_folder(folder);
  ASSERT_FALSE(ensured);
  EXPECT_TRUE(is_unsafe_folder(ensured.error()));
  EXPECT_FALSE(open_data_file(folder / "x", O_WRONLY | O_CREAT | O_TRUNC));
  EXPECT_FALSE(read_data_file(folder / "x"));
}

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST_F(DataFolderTest, AFolderOfTheUserThatOthersMayWriteIntoIsMadePrivate) {
  const fs::path folder = root_ / DATA_DIR_NAME;
  ASSERT_TRUE(ensure_data_folder(folder));
  // How each way through the folder meets it.
  const std::vector<std::pair<const char*, std::function<bool()>>> uses = {
      {"ensure", [&] { return ensure_data_folder(folder).has_value(); }},
      {"open", [&] { return open_data_file(folder / "x", O_WRONLY | O_CREAT | O_TRUNC).has_value(); }},
      {"read", [&] { return read_data_file(folder / "x").has_value(); }},
      {"remove", [&] { return remove_data_file(folder / "x").has_value(); }},
  };
  for (const auto& [name, use] : uses) {
    for (const mode_t open_mode : {0777, 0775, 01777, 0722}) {
      ASSERT_EQ(::chmod(folder.c_str(), open_mode), 0);
      EXPECT_TRUE(use()) << name << " with mode " << std::oct << open_mode;
      EXPECT_EQ(mode_of(folder), 0700u) << name << " with mode " << std::oct << open_mode;
      { auto fd = ::open((folder / "x").c_str(), O_WRONLY | O_CREAT, 0600); ::close(fd); }
    }
  }
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  EXPECT_TRUE(ensure_data_folder(folder));
  EXPECT_EQ(mode_of(folder), 0755u) << "readable by others is the user's choice";
}

TEST_F(DataFolderTest, AFileInThePlaceOfTheFolderIsAnErrorButNotAnUnsafeFolder) {
  const fs::path folder = root_ / DATA_DIR_NAME;
  { auto fd = ::open(folder.c_str(), O_WRONLY | O_CREAT, 0600); ::close(fd); }
  auto ensured = ensure_data_folder(folder);
  ASSERT_FALSE(ensured);
  EXPECT_FALSE(is_unsafe_folder(ensured.error()));
  EXPECT_FALSE(open_data_file(folder / "x", O_WRONLY | O_CREAT | O_TRUNC));
}

TEST_F(DataFolderTest, AMissingTemporaryFolderIsCreatedWithTheDataFolder) {
  const fs::path tmpdir = root_ / "not" / "there";
  ::setenv("TMPDIR", tmpdir.c_str(), 1);
  const fs::path folder = data_folder_path();
  ::setenv("TMPDIR", "/tmp", 1);
  EXPECT_EQ(folder, tmpdir / "agente-orvane");
  ASSERT_TRUE(ensure_data_folder(folder));
  EXPECT_EQ(mode_of(folder), 0700u);
}

TEST(DataFolderPath, FollowsTmpdir) {
  ::setenv("TMPDIR", "/tmp", 1);
  EXPECT_EQ(data_folder_path(), fs::path("/tmp") / "agente-orvane");
  ::setenv("TMPDIR", "", 1);
  EXPECT_THROW(data_folder_path(), fs::filesystem_error) << "an empty name names no folder";
  ::setenv("TMPDIR", "/tmp", 1);
}

}  // namespace
}  // namespace tallyrec
