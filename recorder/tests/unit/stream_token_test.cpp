#include "stream_token.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <optional>

#include "scoped_env.h"
#include "temp_folder.h"

namespace tallyrec {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using FileTime = std::filesystem::file_time_type;

class TokenFile : public ::testing::Test {
 protected:
  test_support::TempFolder folder;
  std::filesystem::path path = folder.path() / "stream_token.txt";
  const FileTime now = FileTime::clock::now();

  void write(const std::string& content, FileTime written) {
    { std::ofstream(path, std::ios::binary) << content; }
    std::filesystem::last_write_time(path, written);
  }
};

TEST_F(TokenFile, UsedWhileYoungerThan540Seconds) {
  struct Case {
    FileTime written;
    std::optional<std::string> token;
  };
  const Case cases[] = {
      {now - seconds(539), "tok"},
      {now - milliseconds(539900), "tok"},
      {now - seconds(540), std::nullopt},
      {now - seconds(3600), std::nullopt},
      {now + seconds(3600), "tok"},  // written in the future
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::chrono::duration_cast<milliseconds>(now - c.written).count());
    write("tok", c.written);
    EXPECT_EQ(read_fresh_token_file(path, now), c.token);
  }
}

TEST_F(TokenFile, ContentIsTrimmedUnicodeText) {
  struct Case {
    const char* content;
    std::optional<std::string> token;
  };
  const Case cases[] = {
      {" \n\u00a0abc.def\u2003 \r\n", "abc.def"},
      {"a b", "a b"},
      {" \t\u00a0\u2003\u3000\n", std::nullopt},  // only white space
      {"", std::nullopt},
      {"tok\xff", std::nullopt},  // not UTF-8
      {"\xc0\xaftok", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    write(c.content, now);
    EXPECT_EQ(read_fresh_token_file(path, now), c.token);
  }
}

TEST_F(TokenFile, MissingOrFolderCountsAsMissing) {
  EXPECT_EQ(read_fresh_token_file(path, now), std::nullopt);
  std::filesystem::create_directory(path);
  EXPECT_EQ(read_fresh_token_file(path, now), std::nullopt);
}

// A token file is taken only when it is a regular file of the user's own: not through a link
// (its target can lie anywhere, kept fresh by someone else), not from a pipe (which would hold
// the start for ever), not from a file another user left there.
TEST_F(TokenFile, OnlyARegularFileOfTheUsersOwnIsUsed) {
  const auto elsewhere = folder.write("elsewhere.txt", "planted");
  struct Case {
    const char* name;
    std::function<void()> make;
    bool needs_root = false;
  };
  const Case cases[] = {
      {"a link to a fresh file", [&] { std::filesystem::create_symlink(elsewhere, path); }},
      {"a pipe", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
      {"another user's file", [&] { write("planted", now); ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0); }, true},
  };
  ::alarm(20);  // a read that waits ends the test instead of hanging it
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && ::geteuid() != 0) continue;
    std::filesystem::remove(path);
    c.make();
    EXPECT_EQ(read_fresh_token_file(path, now), std::nullopt);
  }
  ::alarm(0);
  std::filesystem::remove(path);
  write("own", now);
  EXPECT_EQ(read_fresh_token_file(path, now), "own");
}

using test_support::ScopedEnv;

// obtain_stream_token with the data folder inside a private temporary folder. The token
// host is a closed local port, so a call that reached the network would fail at once.
class ObtainToken : public ::testing::Test {
 protected:
  test_support::TempFolder tmp;
  ScopedEnv tmpdir{"TMPDIR", tmp.path().c_str()};
  ScopedEnv host{"ORVANE_SPEECH_HOST", "127.0.0.1:1"};
  std::filesystem::path token_file = tmp.path() / "agente-orvane" / "stream_token.txt";

  void SetUp() override { std::filesystem::create_directory(token_file.parent_path()); }
  void write_token_file(const std::string& content, FileTime written) {
    { std::ofstream(token_file) << content; }
    std::filesystem::last_write_time(token_file, written);
  }
};

TEST_F(ObtainToken, FreshFileWinsOverTheKey) {
  ScopedEnv key("ASSEMBLYAI_API_KEY", "secret-key");
  write_token_file("  file-token\n", FileTime::clock::now() - seconds(10));
  EXPECT_EQ(obtain_stream_token(), "file-token");
}

TEST_F(ObtainToken, NoFreshFileAndNoUsableKey) {
  const std::expected<std::string, std::string> no_token = std::unexpected("Sem token local e sem ASSEMBLYAI_API_KEY");
  ScopedEnv unset("ASSEMBLYAI_API_KEY", nullptr);
  EXPECT_EQ(obtain_stream_token(), no_token);
  write_token_file("old-token", FileTime::clock::now() - seconds(540));
  EXPECT_EQ(obtain_stream_token(), no_token);
  ScopedEnv invalid("ASSEMBLYAI_API_KEY", "key\xff");
  EXPECT_EQ(obtain_stream_token(), no_token);
}

TEST_F(ObtainToken, StaleFileFallsBackToTheKey) {
  ScopedEnv key("ASSEMBLYAI_API_KEY", "secret-key");
  write_token_file("old-token", FileTime::clock::now() - seconds(540));
  const auto result = obtain_stream_token();
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().starts_with("Falha ao obter token: ")) << result.error();
  EXPECT_EQ(result.error().find("secret-key"), std::string::npos);
}

}  // namespace
}  // namespace tallyrec
