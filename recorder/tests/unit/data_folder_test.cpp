#include "data_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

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
  EXPECT_FALSE(ensure_data_folder(folder));
  auto fd = open_data_file(folder / "live_transcript.json", O_WRONLY | O_CREAT | O_TRUNC);
  ASSERT_FALSE(fd);
  EXPECT_EQ(fd.error(), std::errc::operation_not_permitted);
  EXPECT_FALSE(fs::exists(elsewhere / "live_transcript.json"));

  { auto fd = ::open((elsewhere / "reuniao_audio.wav").c_str(), O_WRONLY | O_CREAT, 0600); ::close(fd); }
  EXPECT_FALSE(remove_data_file(folder / "reuniao_audio.wav"));
  EXPECT_TRUE(fs::exists(elsewhere / "reuniao_audio.wav")) << "nothing is deleted through a linked folder";

  const fs::path real = root_ / "real";
  ASSERT_TRUE(ensure_data_folder(real));
  fs::create_symlink(elsewhere / "target", real / "link");
  EXPECT_FALSE(open_data_file(real / "link", O_WRONLY | O_CREAT | O_TRUNC)) << "a linked file is not followed";
  EXPECT_FALSE(fs::exists(elsewhere / "target"));
}

TEST_F(DataFolderTest, RefusesAFolderOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the folder to another user";
  const fs::path folder = root_ / DATA_DIR_NAME;
  ASSERT_TRUE(ensure_data_folder(folder));
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(ensure_data_folder(folder));
  EXPECT_FALSE(open_data_file(folder / "x", O_WRONLY | O_CREAT | O_TRUNC));
  EXPECT_FALSE(read_data_file(folder / "x"));
}

TEST_F(DataFolderTest, RefusesAFolderOthersMayWriteInto) {
  const fs::path folder = root_ / DATA_DIR_NAME;
  ASSERT_TRUE(ensure_data_folder(folder));
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  EXPECT_FALSE(ensure_data_folder(folder));
  EXPECT_FALSE(open_data_file(folder / "x", O_WRONLY | O_CREAT | O_TRUNC));
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  EXPECT_TRUE(ensure_data_folder(folder)) << "readable by others is the user's choice";
}

TEST_F(DataFolderTest, AFileInThePlaceOfTheFolderIsAnError) {
  const fs::path folder = root_ / DATA_DIR_NAME;
  { auto fd = ::open(folder.c_str(), O_WRONLY | O_CREAT, 0600); ::close(fd); }
  EXPECT_FALSE(ensure_data_folder(folder));
  EXPECT_FALSE(open_data_file(folder / "x", O_WRONLY | O_CREAT | O_TRUNC));
}

TEST(DataFolderPath, FollowsTmpdir) {
  ::setenv("TMPDIR", "/tmp", 1);
  EXPECT_EQ(data_folder_path(), fs::path("/tmp") / "agente-orvane");
}

}  // namespace
}  // namespace tallyrec
