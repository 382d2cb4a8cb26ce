#include "wav_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace tallyrec {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The header of a file that declares `data_length` PCM bytes, spelled out byte by byte.
Bytes expected_header(std::uint32_t data_length) {
  const std::uint32_t riff = data_length + 36;
  auto le32 = [](std::uint32_t v) {
    return Bytes{std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
  };
  Bytes header{'R', 'I', 'F', 'F'};
  for (Bytes part : {le32(riff), Bytes{'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
                                        0x80, 0x3E, 0, 0, 0x00, 0x7D, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a'},
                     le32(data_length)})
    header.insert(header.end(), part.begin(), part.end());
  return header;
}

Bytes pcm_pattern(std::size_t length, unsigned seed) {
  Bytes bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + seed);
  return bytes;
}

class WavFileTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("UNIT_TEST_TMP");
    const std::filesystem::path parent = base ? base : std::filesystem::temp_directory_path().c_str();
    std::filesystem::create_directories(parent);
    std::string pattern = (parent / "wav-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    path_ = folder_ / "reuniao_audio.wav";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  Bytes contents() const {
    std::ifstream in(path_, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  Bytes header_on_disk() const {
    Bytes header(WAV_HEADER_BYTES);
    std::ifstream in(path_, std::ios::binary);
    in.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(header.size()));
    header.resize(static_cast<std::size_t>(in.gcount()));
    return header;
  }

  // Runs `body` in a child process whose files may not grow past `limit` bytes (a write past
  // it fails with EFBIG instead of raising SIGXFSZ); returns the child's exit code.
  int with_file_size_limit(rlim_t limit, const std::function<bool()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit bound{limit, limit};
      ::_exit(::setrlimit(RLIMIT_FSIZE, &bound) == 0 && body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::filesystem::path folder_, path_;
};

TEST_F(WavFileTest, EmptyRecordingIsAHeaderOnly) {
  auto wav = create_wav_file(path_);
  ASSERT_TRUE(wav) << wav.error();
  EXPECT_EQ(contents(), expected_header(0));
  struct stat info {};
  ASSERT_EQ(::stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  append_pcm(*wav, {});
  finish_wav_file(*wav);
  EXPECT_FALSE(wav->file);
  EXPECT_EQ(contents(), expected_header(0));
}

// While it grows, the header declares every whole second written so far (a file cut off at
// any moment misses at most its last second); the finish declares everything.
TEST_F(WavFileTest, HeaderFollowsEachSecondUntilTheFinish) {
  auto wav = create_wav_file(path_);
  ASSERT_TRUE(wav) << wav.error();
  Bytes written;
  for (unsigned chunk = 0; chunk < 100; ++chunk) {  // 100 ms of 16 kHz 16-bit mono each
    const Bytes pcm = pcm_pattern(3200, chunk);
    ASSERT_TRUE(append_pcm(*wav, pcm));
    written.insert(written.end(), pcm.begin(), pcm.end());
    const std::uint32_t whole_seconds = static_cast<std::uint32_t>(written.size() / 32000 * 32000);
    ASSERT_EQ(header_on_disk(), expected_header(whole_seconds)) << "after chunk " << chunk;
    ASSERT_EQ(contents().size(), 44 + written.size()) << "the header is written in place";
  }
  EXPECT_EQ(wav->data_len, 320000u);
  const Bytes tail = pcm_pattern(640, 7);
  ASSERT_TRUE(append_pcm(*wav, tail));
  written.insert(written.end(), tail.begin(), tail.end());
  EXPECT_EQ(header_on_disk(), expected_header(320000)) << "less than a second undeclared";
  finish_wav_file(*wav);
  const Bytes file = contents();
  ASSERT_EQ(file.size(), 320684u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 44), expected_header(320640));
  EXPECT_TRUE(std::equal(written.begin(), written.end(), file.begin() + 44));
}

TEST_F(WavFileTest, CreatingEmptiesAnExistingFile) {
  std::ofstream(path_, std::ios::binary) << std::string(5000, 'x');
  auto wav = create_wav_file(path_);
  ASSERT_TRUE(wav) << wav.error();
  append_pcm(*wav, pcm_pattern(10, 1));
  finish_wav_file(*wav);
  EXPECT_EQ(contents().size(), 54u);
  EXPECT_EQ(header_on_disk(), expected_header(10));
}

// A header rewritten in the middle of a recording leaves the next chunk at the end.
TEST_F(WavFileTest, SizesWrapModulo2To32) {
  auto wav = create_wav_file(path_);
  ASSERT_TRUE(wav) << wav.error();
  const Bytes first = pcm_pattern(32, 7), second = pcm_pattern(32, 0);
  append_pcm(*wav, first);
  ASSERT_TRUE(write_wav_header(*wav, 0xFFFFFFF0u));
  EXPECT_EQ(header_on_disk(), expected_header(0xFFFFFFF0u));  // RIFF size 20
  wav->data_len = 0xFFFFFFF0u;
  append_pcm(*wav, second);
  EXPECT_EQ(wav->data_len, 16u);
  finish_wav_file(*wav);
  Bytes expected = expected_header(16);
  expected.insert(expected.end(), first.begin(), first.end());
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(contents(), expected);
}

TEST_F(WavFileTest, MissingFolderGivesTheSystemText) {
  auto wav = create_wav_file(folder_ / "missing" / "reuniao_audio.wav");
  ASSERT_FALSE(wav);
  EXPECT_EQ(wav.error(), "No such file or directory");
}

// A chunk that does not fit whole (a full disk) goes again, and the header at once declares
// what fitted: the file is a valid WAV file of whole chunks.
TEST_F(WavFileTest, ChunkCutShortIsCutOffAgain) {
  const auto path = path_;
  const int code = with_file_size_limit(44 + 1000, [&] {
    auto wav = create_wav_file(path);
    if (!wav) return false;
    const bool first = append_pcm(*wav, pcm_pattern(600, 1)).has_value();
    auto second = append_pcm(*wav, pcm_pattern(600, 2));  // only 400 bytes fit
    const bool counted_first_only = first && !second && second.error() == "File too large" && wav->data_len == 600;
    const bool declared_at_once = wav->declared_len == 600 && std::filesystem::file_size(path) == 644;
    const bool third = append_pcm(*wav, pcm_pattern(300, 3)).has_value();  // room for it
    finish_wav_file(*wav);
    return counted_first_only && declared_at_once && third;
  });
  EXPECT_EQ(code, 0);
  const Bytes file = contents();
  ASSERT_EQ(file.size(), 944u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 44), expected_header(900));
  Bytes data = pcm_pattern(600, 1);
  const Bytes third = pcm_pattern(300, 3);
  data.insert(data.end(), third.begin(), third.end());
  EXPECT_EQ(Bytes(file.begin() + 44, file.end()), data);
}

TEST_F(WavFileTest, HeaderThatCannotBeWrittenIsAnError) {
  const auto path = path_;
  const int code = with_file_size_limit(10, [&] {
    auto wav = create_wav_file(path);
    return !wav && wav.error() == "File too large";
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(contents().size(), 10u);  // the file stays as far as it got
}

}  // namespace
}  // namespace tallyrec
