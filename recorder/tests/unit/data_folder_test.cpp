/*
 * Checks the data-folder helpers on real POSIX files, each test in its own temporary folder. The
 * folder is created or set to mode 0700, and it is refused as unsafe when it is a link, not a
 * folder, or owned by another user. Files are opened, read, replaced and removed only as mode-0600
 * regular files, never through links. A replacement must leave only the target name behind and
 * keep the old content when the write fails. Cases that need root use fork, chown and setresuid,
 * and alarm bounds checks that could block on a pipe.
 */
#include "data_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include "scoped_env.h"

namespace tallyrec {
namespace {

namespace fs = std::filesystem;

// Each test gets its own folder from mkdtemp, which creates it with mode 0700, and the folder is
// removed with all its contents afterwards.
class DataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/data-folder-test.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

// A new folder is 0700 and the files in it are 0600; an existing folder is reused, and removing a
// file that is not there reports failure.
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
  EXPECT_EQ(read_data_file(folder / "f.txt").value().bytes, "abc");
  EXPECT_TRUE(ensure_data_folder(folder)) << "an existing folder is used as it is";
  EXPECT_TRUE(remove_data_file(folder / "f.txt"));
  EXPECT_FALSE(fs::exists(folder / "f.txt"));
  EXPECT_FALSE(remove_data_file(folder / "f.txt")) << "a missing file is reported";
}

// A data folder that is a symlink is refused as unsafe, and no file is created, deleted or read
// through it; a symlink inside a real folder is not followed either.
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
  // The error is checked both as operation_not_permitted and as its message text.
  EXPECT_EQ(fd.error(), std::errc::operation_not_permitted);
  EXPECT_EQ(fd.error().message(), "Operation not permitted");
  EXPECT_FALSE(fs::exists(elsewhere / "live_transcript.json"));

  { auto fd = ::open((elsewhere / "reuniao_audio.wav").c_str(), O_WRONLY | O_CREAT, 0600); ::close(fd); }
  EXPECT_FALSE(remove_data_file(folder / "reuniao_audio.wav"));
  EXPECT_TRUE(fs::exists(elsewhere / "reuniao_audio.wav")) << "nothing is deleted through a linked folder";

  const fs::path real = root_ / "real";
  ASSERT_TRUE(ensure_data_folder(real));
  fs::create_symlink(elsewhere / "target", real / "link");
  // Creating through the link must not bring its missing target into being.
  EXPECT_FALSE(open_data_file(real / "link", O_WRONLY | O_CREAT | O_TRUNC)) << "a linked file is not followed";
  EXPECT_FALSE(fs::exists(elsewhere / "target"));
  { auto fd = ::open((elsewhere / "target").c_str(), O_WRONLY | O_CREAT, 0600); ::write(fd, "tok", 3); ::close(fd); }
  // Reading still fails through the link, even once the target exists with content.
  EXPECT_FALSE(read_data_file(real / "link")) << "nor read through";
}

// Entries are sorted by name, so checks do not depend on directory order.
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
  // Cases run in order on the same folder, each on what the previous one left. The 5000-byte file
  // checks that a shorter replacement leaves no tail, and the links check that neither the target
  // name nor the new file's name is written through.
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
    EXPECT_EQ(read_data_file(file).value().bytes, R"({"new":true})");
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
  // The file-size limit is set in a child, so it never affects the test process.
  const pid_t child = ::fork();
  if (child == 0) {
    // Ignoring SIGXFSZ makes an oversized write fail with EFBIG instead of killing the child.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit bound{100, 100};
    // Exit 2 means the limit could not be set, 1 a wrong result, and 0 the expected file_too_large
    // error.
    if (::setrlimit(RLIMIT_FSIZE, &bound) != 0) ::_exit(2);
    auto replaced = replace_data_file(file, std::string(1000, 'n'));
    ::_exit(!replaced && replaced.error() == std::errc::file_too_large ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(read_data_file(file).value().bytes, "old");
  // No partial new file may be left next to the old one.
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"live_transcript.json"});
}

// After root hands the folder to another uid, it is refused as unsafe, and nothing in it can be
// opened or read.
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

// Permission bits including setuid, setgid and sticky; 0 when stat fails.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Every entry point resets the user's own folder to 0700 and then succeeds when group or others
// can write into it, including with the sticky bit or write-only modes. A folder that others can
// only read keeps 0755.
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
      // Each round opens the folder to writing by others, and x is recreated at the end of the
      // round because remove deletes it and read needs it.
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

// Runs `check` in a child process as the user `uid`; whether it held there.
bool holds_as_user(uid_t uid, const std::function<bool()>& check) {
  const pid_t child = ::fork();
  if (child == 0) {
    // The group is switched first, because once the user id is dropped the process can no longer
    // change its group ids; the uid is used as the gid too.
    if (::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0) ::_exit(2);
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  // Also false when the child could not switch user (exit 2) or was ended by a signal.
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// True only for a failure reported as an unsafe folder, not for any other error.
bool unsafe(const fs::path& folder) {
  auto ensured = ensure_data_folder(folder);
  return !ensured && is_unsafe_folder(ensured.error());
}

// Whatever stands at the folder's path and is not a folder of the user's own is refused as
// unsafe, without waiting (a pipe there must not hold the start), and left as it is.
TEST_F(DataFolderTest, AnythingButAFolderOfTheUsersOwnIsUnsafe) {
  ASSERT_EQ(::chmod(root_.c_str(), 01777), 0);  // shared, as /tmp is
  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directory(elsewhere);
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
  };
  // Each case puts something other than a folder of the user's own at the path; the dangling link
  // points at nowhere, which must not be created.
  const Case cases[] = {
      {"a file", [](const fs::path& at) { ::close(::open(at.c_str(), O_WRONLY | O_CREAT, 0600)); }},
      {"a pipe", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
      {"a link to a folder", [&](const fs::path& at) { fs::create_directory_symlink(elsewhere, at); }},
      {"a dangling link", [&](const fs::path& at) { fs::create_directory_symlink(root_ / "nowhere", at); }},
  };
  ::alarm(20);  // a check that waits ends the test instead of hanging it
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = root_ / c.name;
    c.make(folder);
    EXPECT_TRUE(unsafe(folder));
    EXPECT_FALSE(open_data_file(folder / "x", O_WRONLY | O_CREAT | O_TRUNC));
    EXPECT_FALSE(fs::exists(root_ / "nowhere"));
  }
  ::alarm(0);
  // No case may have created anything in the folder that a link points to.
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

// As root and as a third user, a folder owned by another user is unsafe whatever its mode, and its
// mode is left unchanged.
TEST_F(DataFolderTest, AFolderOfAnotherUserIsUnsafeInAnyMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the folder to another user";
  ASSERT_EQ(::chmod(root_.c_str(), 01777), 0);
  for (const mode_t mode : {0700, 0755, 0777}) {
    SCOPED_TRACE(mode);
    const fs::path folder = root_ / ("nobody-" + std::to_string(mode));
    // chmod follows mkdir because the umask narrows the mode that mkdir gives.
    ASSERT_EQ(::mkdir(folder.c_str(), mode), 0);
    ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_TRUE(unsafe(folder)) << "as root";
    // A user who cannot even look into the folder.
    EXPECT_TRUE(holds_as_user(65533, [&] { return unsafe(folder); })) << "as another user";
    EXPECT_EQ(mode_of(folder), mode) << "someone else's folder is left as it is";
  }
}

// Only regular files are opened: a pipe, with or without a reader, or a socket planted in the
// folder is refused at once, whatever the open is for.
TEST_F(DataFolderTest, OpensNothingButRegularFiles) {
  // A fifo and a bound Unix socket are planted under data-file names.
  const fs::path folder = root_ / DATA_DIR_NAME;
  ASSERT_TRUE(ensure_data_folder(folder));
  const fs::path pipe = folder / "reuniao_audio.wav";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const fs::path socket_path = folder / "live_transcript.json";
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // snprintf copies the path into the fixed-size sun_path and truncates it if it is too long.
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  ::alarm(20);  // an open that waits ends the test instead of hanging it
  // Read opens and create-write opens are both refused with Not a regular file; an open that
  // waited on the fifo would trip the alarm.
  for (const fs::path& file : {pipe, socket_path}) {
    SCOPED_TRACE(file.filename().string());
    for (const int flags : {O_RDONLY, O_WRONLY | O_CREAT | O_TRUNC}) {
      auto opened = open_data_file(file, flags);
      ASSERT_FALSE(opened);
      EXPECT_EQ(opened.error().message(), "Not a regular file");
    }
    EXPECT_FALSE(read_data_file(file));
  }
  UniqueFd reader(::open(pipe.c_str(), O_RDONLY | O_NONBLOCK));  // a writer's open no longer fails at once
  // With a reader present, a plain write open of the fifo would succeed, so only the helper's own
  // refusal can make this fail.
  EXPECT_FALSE(open_data_file(pipe, O_WRONLY | O_CREAT | O_TRUNC));
  ::alarm(0);

  auto regular = open_data_file(folder / "f", O_WRONLY | O_CREAT | O_TRUNC);
  ASSERT_TRUE(regular);
  // The returned descriptor must not keep O_NONBLOCK, so it behaves like an ordinary open.
  EXPECT_EQ(::fcntl(regular->get(), F_GETFL) & O_NONBLOCK, 0) << "a regular file is used as usual";
}

// The data folder lies in TMPDIR when it is set, else in the user's state folder; each
// missing folder on the way is created private.
TEST(DataFolderPath, FollowsTmpdirElseTheUsersStateFolder) {
  struct Case {
    const char* tmpdir;
    const char* state_home;
    const char* home;
    fs::path expected;
  };
  // The fallback for a HOME that is unset or empty is the home directory from the password entry
  // of the effective user.
  const passwd* entry = ::getpwuid(::geteuid());
  ASSERT_NE(entry, nullptr);
  // TMPDIR wins when set and non-empty; XDG_STATE_HOME counts only when absolute and non-empty;
  // otherwise HOME/.local/state is used; agente-orvane is appended every time.
  const Case cases[] = {
      {"/t", "/s", "/h", "/t/agente-orvane"},
      {nullptr, "/s", "/h", "/s/agente-orvane"},
      {"", "/s", "/h", "/s/agente-orvane"},
      {nullptr, nullptr, "/h", "/h/.local/state/agente-orvane"},
      {nullptr, "", "/h", "/h/.local/state/agente-orvane"},
      {nullptr, "relative/state", "/h", "/h/.local/state/agente-orvane"},
      {nullptr, nullptr, nullptr, fs::path(entry->pw_dir) / ".local/state/agente-orvane"},
      {nullptr, nullptr, "", fs::path(entry->pw_dir) / ".local/state/agente-orvane"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.tmpdir ? c.tmpdir : "(unset)") << " " << (c.state_home ? c.state_home : "(unset)")
                                    << " " << (c.home ? c.home : "(unset)"));
    test_support::ScopedEnv tmpdir("TMPDIR", c.tmpdir);
    test_support::ScopedEnv state_home("XDG_STATE_HOME", c.state_home);
    test_support::ScopedEnv home("HOME", c.home);
    EXPECT_EQ(data_folder_path(), c.expected);
  }
}

// With only HOME set, the path lands under root_/.local/state, and all three missing levels must
// be created.
TEST_F(DataFolderTest, MissingFoldersOnTheWayAreCreatedPrivate) {
  test_support::ScopedEnv tmpdir("TMPDIR", nullptr);
  test_support::ScopedEnv state_home("XDG_STATE_HOME", nullptr);
  test_support::ScopedEnv home("HOME", root_.c_str());
  const fs::path folder = data_folder_path();
  ASSERT_EQ(folder, root_ / ".local" / "state" / "agente-orvane");
  const mode_t umask = ::umask(0);  // nothing but the program's own modes
  const bool ensured = ensure_data_folder(folder).has_value();
  ::umask(umask);
  // The umask is restored before asserting, so a failed ensure cannot leave the process with umask
  // 0.
  ASSERT_TRUE(ensured);
  for (const fs::path& made : {root_ / ".local", root_ / ".local" / "state", folder}) EXPECT_EQ(mode_of(made), 0700u) << made;
  // root_ already existed, with 0700 from mkdtemp, and must stay unchanged.
  EXPECT_EQ(mode_of(root_), 0700u) << "a folder that was there stays as it is";
}

}  // namespace
}  // namespace tallyrec
