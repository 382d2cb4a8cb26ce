#include "stream_token.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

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

// Sets (or unsets, with nullptr) an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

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
