/*
 * Checks the live transcript JSON. render_live_transcript turns a recording flag, the turn list,
 * an optional failure and a time in seconds into one line with keys in sorted order.
 * save_live_transcript writes that line for a SharedState, stamped with the system clock.
 * load_live_transcript and parse_live_transcript_turns read turns back, so a restarted recorder
 * rewrites what it found. The tests compare whole strings, so any change to key order, escaping or
 * number format fails; updated_of extracts the time so the expected text can be rebuilt.
 */
#include "transcript_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "shared_state.h"
#include "temp_folder.h"

namespace tallyrec {
namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The number after "updated": in a written file, read back as a double.
double updated_of(const std::string& file) {
  const std::string key = "\"updated\":";
  // "updated" is the last key, so rfind finds the real key even when a turn's text contains the
  // same characters.
  const auto at = file.rfind(key);
  // -1 stands for "no key"; no timestamp in these tests is negative.
  if (at == std::string::npos) return -1;
  return std::strtod(file.c_str() + at + key.size(), nullptr);
}

TEST(TranscriptFile, ExampleFile) {
  const TurnList turns = {{"A", "bom dia", true}, {"B", "ola", false}};
  EXPECT_EQ(render_live_transcript(true, turns, 1765700000.25),
            R"({"recording":true,"turns":[{"final":true,"speaker":"A","text":"bom dia"},)"
            R"({"final":false,"speaker":"B","text":"ola"}],"updated":1765700000.25})");
  EXPECT_EQ(render_live_transcript(false, {}, 1765700000.0), R"({"recording":false,"turns":[],"updated":1765700000.0})");
}

// A failure of the recording comes first, in sorted key order, escaped like every string.
TEST(TranscriptFile, FailureIsTheErrorKey) {
  const TurnList turns = {{"A", "oi", true}};
  // "error" sorts before "recording", so it comes first.
  EXPECT_EQ(render_live_transcript(false, turns, 2.5, "wav: No space left on device"),
            R"({"error":"wav: No space left on device","recording":false,"turns":[{"final":true,"speaker":"A","text":"oi"}],"updated":2.5})");
  EXPECT_EQ(render_live_transcript(true, {}, 0.0, "erro \"x\"\n"),
            R"({"error":"erro \"x\"\n","recording":true,"turns":[],"updated":0.0})");
  // An empty failure still writes the key; only leaving the argument out omits it.
  EXPECT_EQ(render_live_transcript(true, {}, 0.0, ""), R"({"error":"","recording":true,"turns":[],"updated":0.0})");
}

TEST(TranscriptFile, StringEscapes) {
  const TurnList turns = {{"B", "a\"b\\c\td\ne\x1f\b\f\r\x01 ç ã / \x7f", false}};
  EXPECT_EQ(render_live_transcript(false, turns, 0.0),
            "{\"recording\":false,\"turns\":[{\"final\":false,\"speaker\":\"B\",\"text\":"
            "\"a\\\"b\\\\c\\td\\ne\\u001f\\b\\f\\r\\u0001 ç ã / \x7f\"}],\"updated\":0.0}");
}

// Plain text is scanned a word at a time: a character to escape is found at every offset.
TEST(TranscriptFile, EscapesAtEveryOffsetOfALongText) {
  const std::pair<char, std::string> specials[] = {{'"', "\\\""}, {'\\', "\\\\"}, {'\x1f', "\\u001f"}, {'\n', "\\n"}};
  for (const auto& [special, escaped] : specials) {
    // Placing the special character at each position of a 20-character text hits every position
    // within a word as well as the word boundaries.
    for (std::size_t at = 0; at < 20; ++at) {
      std::string text(20, 'x');
      text[at] = special;
      const std::string expected = std::string(at, 'x') + escaped + std::string(19 - at, 'x');
      EXPECT_EQ(render_live_transcript(false, {{"A", text, true}}, 0.0),
                R"({"recording":false,"turns":[{"final":true,"speaker":"A","text":")" + expected + R"("}],"updated":0.0})")
          << "offset " << at;
    }
  }
}

TEST(TranscriptFile, UpdatedIsShortestPlainDecimal) {
  struct Case {
    double value;
    const char* text;
  };
  for (const Case& c : {Case{0.0, "0.0"}, Case{1765700000.0, "1765700000.0"}, Case{1765700000.25, "1765700000.25"},
                        Case{0.00001, "0.00001"}, Case{1e15, "1000000000000000.0"}}) {
    const std::string file = render_live_transcript(false, {}, c.value);
    EXPECT_EQ(file, std::string(R"({"recording":false,"turns":[],"updated":)") + c.text + "}");
  }
  // A clock value with nanoseconds reads back as the very same double.
  const double precise = 1765700000.0 + 123456789 / 1e9;
  EXPECT_EQ(updated_of(render_live_transcript(true, {}, precise)), precise);
}

class SavedFile : public ::testing::Test {
 protected:
  test_support::TempFolder folder;
  std::shared_ptr<SharedState> state = make_shared_state(folder.path());
  std::string saved() {
    save_live_transcript(*state);
    return read_file(state->transcript_path);
  }
};

TEST_F(SavedFile, WritesTheStateWithTheClock) {
  state->recording = true;
  const TurnList turns = {{"A", "bom dia", true}, {"B", "ola", false}};
  state->segments.with([&](TurnList& list) { list = turns; });
  const double before = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  const std::string file = saved();
  const double after = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  const double updated = updated_of(file);
  EXPECT_EQ(file, render_live_transcript(true, turns, updated));
  // A 1 ms slack on each side absorbs the conversion of the clock to double.
  EXPECT_GE(updated, before - 0.001);
  EXPECT_LE(updated, after + 0.001);
}

TEST_F(SavedFile, ShorterFileReplacesLongerOne) {
  { std::ofstream(state->transcript_path) << std::string(5000, 'x'); }
  const std::string file = saved();
  EXPECT_EQ(file, render_live_transcript(false, {}, updated_of(file)));
}

TEST_F(SavedFile, CarriesTheRecordingsFailure) {
  // Set under segments.with, the same way failure_of reads it.
  state->segments.with([&](TurnList&) { state->failure = "erro de conexao: HTTP error: 503 Service Unavailable"; });
  const std::string file = saved();
  EXPECT_EQ(file, render_live_transcript(false, {}, updated_of(file), state->failure));
}

TEST_F(SavedFile, TwoWritesDifferOnlyInUpdated) {
  state->segments.with([](TurnList& list) { list = {{"A", "oi", false}}; });
  const std::string first = saved();
  // The 5 ms pause guarantees that the clock advances between the two writes.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::string second = saved();
  EXPECT_LT(updated_of(first), updated_of(second));
  // Cutting at the last ':' removes only the updated value.
  EXPECT_EQ(first.substr(0, first.rfind(':')), second.substr(0, second.rfind(':')));
}

// A recorder that has just started holds the turns of the file it finds, so that its next
// rewrite gives them back exactly as they were written.
TEST_F(SavedFile, TheTurnsOfTheFileOnDiskAreLoadedBack) {
  // Quotes, a backslash, a tab, a newline, a control character, DEL, non-ASCII text and an empty
  // speaker must all survive the round trip.
  const TurnList turns = {{"A", "bom dia \"Jo\xc3\xa3o\"\\\t\n\x01\x7f/", true}, {"", "ola", false}};
  const std::string written = render_live_transcript(true, turns, 1765700000.25, "envio falhou");
  { std::ofstream(state->transcript_path, std::ios::binary) << written; }
  load_live_transcript(*state);
  const std::string rewritten = saved();
  const auto turns_of = [](const std::string& file) {
    const auto from = file.find("\"turns\":");
    // Keeps only the span from "turns": up to ,"updated":, which leaves out the recording flag and
    // the failure.
    return file.substr(from, file.rfind(",\"updated\":") - from);
  };
  EXPECT_EQ(turns_of(rewritten), turns_of(written));
}

TEST(TranscriptFileTurns, OnlyWellFormedTurnsOfATranscriptAreTaken) {
  const struct {
    const char* content;
    TurnList turns;
  } cases[] = {
      {R"({"recording":false,"turns":[{"final":true,"speaker":"A","text":"a"},{"final":"sim","speaker":"B","text":"b"},)"
       R"({"speaker":"C","text":"c"},7,{"final":false,"speaker":"D","text":"d"}],"updated":1.0})",
       {{"A", "a", true}, {"D", "d", false}}},
      {R"({"recording":true,"turns":{"final":true},"updated":1.0})", {}},
      {R"([{"final":true,"speaker":"A","text":"a"}])", {}},
      {R"({"recording":true,"turns":[{"final":true,"speaker":"A","text":"a"})", {}},  // cut short
      {"", {}},
  };
  // Turns without a boolean final, or that are not objects, are dropped one by one while the
  // others are kept. A turns value that is not an array, a top-level array, truncated text or
  // empty text all yield no turns.
  for (const auto& c : cases) EXPECT_EQ(parse_live_transcript_turns(c.content), c.turns) << c.content;
}

TEST(TranscriptFileFailures, MissingDataFolderDoesNothing) {
  test_support::TempFolder folder;
  // The state points to a folder that does not exist, and saving must not create it.
  const auto missing = folder.path() / "agente-orvane";
  auto state = make_shared_state(missing);
  save_live_transcript(*state);
  EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
}  // namespace tallyrec
