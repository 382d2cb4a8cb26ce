/*
 * Checks reading a .env.local file into name/value pairs and merging them into a ChildCommand's
 * environment. read_env_file reads a path, and read_env_pairs reads from any callable source that
 * takes a buffer and a size and returns a byte count or -1 with errno set. apply_env_local
 * combines the reading with set_env-like replacement and decides whether the command can still
 * start.
 */
#include "children/env_local.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <variant>

#include "children/command.h"
#include "temp_folder.h"

namespace orvane {
namespace {

using namespace std::string_literals;
using Pairs = std::vector<EnvPair>;

struct FileCase {
  const char* label;
  std::string content;
  Pairs expected;
};

// Prints only the label, so gtest messages stay short when the content is long or binary.
void PrintTo(const FileCase& c, std::ostream* out) { *out << c.label; }

class EnvFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(EnvFileTest, ReadsThePairsInFileOrder) {
  test_support::TempFolder folder;
  const auto file = folder.write(".env.local", GetParam().content);
  EXPECT_EQ(read_env_file(file), GetParam().expected);
}

// Three full buffers plus 17 bytes, so a single line spans four reads.
const std::string kLong(3 * ENV_FILE_BUFFER_BYTES + 17, 'k');

// Together the cases fix these rules. Only LF ends a line, and a CR is dropped only before an LF.
// A line splits at its first '='. Names and values are trimmed of Unicode white space. Only a '#'
// that is the first non-space character starts a comment. A BOM is kept as part of the text.
// Repeated names are all kept. A line that is not valid UTF-8 is dropped whole.
INSTANTIATE_TEST_SUITE_P(
    Lines, EnvFileTest,
    ::testing::Values(
        FileCase{"lf", "A=1\nB=2\n", {{"A", "1"}, {"B", "2"}}},
        FileCase{"crlf", "A=1\r\nB=2\r\n", {{"A", "1"}, {"B", "2"}}},
        FileCase{"cr_inside_stays", "A=x\ry\n", {{"A", "x\ry"}}},
        FileCase{"comment_after_spaces", "  # a note\nA=1\n", {{"A", "1"}}},
        FileCase{"hash_inside_value", "A=b # c\n", {{"A", "b # c"}}},
        FileCase{"name_without_equals", "LONELY\nA=1\n", {{"A", "1"}}},
        FileCase{"first_equals_splits", "A = b = c\n", {{"A", "b = c"}}},
        FileCase{"empty_value_kept", "name =\n", {{"name", ""}}},
        FileCase{"empty_names_dropped", "=value\nA=1\n \t= x\n\u3000=y\n", {{"A", "1"}}},
        FileCase{"empty_lines", "\n \t\n\r\nA=1\n\n", {{"A", "1"}}},
        FileCase{"unicode_white_space_trimmed", "\u3000A\u00a0=\t b\u2003\u0085\n", {{"A", "b"}}},
        FileCase{"no_quotes_no_expansion", "A=\"$HOME\" 'x'\n", {{"A", "\"$HOME\" 'x'"}}},
        FileCase{"bom_stays_in_first_name", "\ufeffA=1\nB=2\n", {{"\ufeffA", "1"}, {"B", "2"}}},
        FileCase{"bom_hides_first_comment", "\ufeff#A=1\n#B=2\n", {{"\ufeff#A", "1"}}},
        FileCase{"same_name_twice", "A=1\nA=2\n", {{"A", "1"}, {"A", "2"}}},
        FileCase{"invalid_utf8_line_skipped", "A=1\nB=\xff\nC=\xc3\xa9\nD=\xed\xa0\x80\n",
                 {{"A", "1"}, {"C", "\u00e9"}}},
        FileCase{"last_line_without_lf", "A=1\nB=2", {{"A", "1"}, {"B", "2"}}},
        FileCase{"nul_in_value", "A=x\0y\nB=2\n"s, {{"A", "x\0y"s}, {"B", "2"}}},
        FileCase{"line_longer_than_buffer", "A=" + kLong + "\nB=2\n", {{"A", kLong}, {"B", "2"}}},
        FileCase{"empty_file", "", {}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(EnvFile, MissingFileGivesNoPairs) {
  test_support::TempFolder folder;
  EXPECT_TRUE(read_env_file(folder.path() / "absent").empty());
  // A folder can be opened, but reading it fails, and that also yields no pairs.
  EXPECT_TRUE(read_env_file(folder.path()).empty());  // a folder opens, but reading it fails
}

// Hands out scripted reads: text, or an error number; records every request.
class ScriptedSource {
 public:
  // Steps are handed out in order. Once they run out, each call returns 0, which means end of
  // input.
  explicit ScriptedSource(std::deque<std::variant<std::string, int>> steps) : steps_(std::move(steps)) {}
  ssize_t operator()(char* buffer, std::size_t size) {
    requested.push_back(size);
    if (steps_.empty()) return 0;
    auto step = std::move(steps_.front());
    steps_.pop_front();
    if (auto* error = std::get_if<int>(&step)) {
      errno = *error;
      return -1;
    }
    const auto& text = std::get<std::string>(step);
    std::memcpy(buffer, text.data(), text.size());
    return static_cast<ssize_t>(text.size());
  }
  std::vector<std::size_t> requested;

 private:
  std::deque<std::variant<std::string, int>> steps_;
};

TEST(EnvFile, InterruptedReadIsRepeatedAndOtherErrorsEndTheReading) {
  // Trace: "A=1\nB=" is read, EINTR makes the reader ask again, and "2\nC=3\nD=" completes B and
  // C. EIO then stops the reading, so "D=" is never completed and the last step is never
  // requested.
  ScriptedSource source({"A=1\nB=", EINTR, "2\nC=3\nD=", EIO, "4\nE=5\n"});
  // std::ref makes the reader call this object, so requested can be checked afterwards.
  const auto pairs = read_env_pairs(std::ref(source));
  EXPECT_EQ(pairs, (Pairs{{"A", "1"}, {"B", "2"}, {"C", "3"}}));  // the cut line D is left out
  // Four requests are made (text, EINTR, text, EIO), each for a full buffer.
  EXPECT_EQ(source.requested, std::vector<std::size_t>(4, ENV_FILE_BUFFER_BYTES));
}

TEST(EnvFile, AppliedPairsReplaceMatchingNamesInAnyCaseAndTheLastWins) {
  test_support::TempFolder folder;
  // "port" replaces PORT while keeping the existing spelling and place, and "hostname=" empties
  // HOSTNAME. "Key" is added as new, and "KEY" then replaces its value but keeps the spelling
  // "Key".
  const auto file = folder.write(".env.local", "port=4000\nKey=one\nKEY=two\nhostname=\n");
  ChildCommand command("/bin/true", {"HOME=/root"});
  command.set_env("PORT", "3847");
  command.set_env("HOSTNAME", "127.0.0.1");
  apply_env_local(file, command);
  EXPECT_EQ(command.environment(),
            (std::vector<std::string>{"HOME=/root", "PORT=4000", "HOSTNAME=", "Key=two"}));
  EXPECT_TRUE(command.startable());
}

TEST(EnvFile, ANulInANameOrValueMakesTheCommandUnstartableAnEmptyNameDoesNot) {
  struct Case {
    std::string content;
    bool startable;
  };
  // A NUL in a name or value makes the command unstartable. An empty or all-blank name is simply
  // dropped.
  for (const Case& c : {Case{"A=x\0y\n"s, false}, Case{"A\0B=1\n"s, false}, Case{"=x\nGOOD=1\n"s, true},
                        Case{" = value\n"s, true}}) {
    test_support::TempFolder folder;
    ChildCommand command("/bin/true", {});
    apply_env_local(folder.write(".env.local", c.content), command);
    EXPECT_EQ(command.startable(), c.startable) << c.content;
  }
}

}  // namespace
}  // namespace orvane
