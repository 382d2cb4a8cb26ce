/*
 * Checks how recordings take turns over one shared state kept in a temporary folder. Each
 * begin_recording raises recording_number, and later calls name the number they belong to.
 * note_failure, end_recording and replace_previous_recording take effect only while that number is
 * still the current one. The fixture's state is shared by all cases of a test, so each case first
 * rewrites the old WAV, the turn list and the transcript that it checks.
 */
#include "recording_life.h"

#include <gtest/gtest.h>

#include <expected>
#include <fstream>
#include <iterator>

#include "temp_folder.h"

namespace tallyrec {
namespace {

// Reads failure through segments.with, the same way the other tests set it, rather than touching
// the field bare.
std::optional<std::string> failure_of(SharedState& state) {
  return state.segments.with([&state](TurnList&) { return state.failure; });
}

class RecordingLife : public ::testing::Test {
 protected:
  test_support::TempFolder folder;
  std::shared_ptr<SharedState> state = make_shared_state(folder.path());
};

// The first failure of a recording is kept; an older recording's reports change nothing.
TEST_F(RecordingLife, FailuresBelongToTheirRecording) {
  begin_recording(*state);
  // The number that begin_recording just assigned; every later call naming it speaks for this
  // recording.
  const std::uint64_t first = state->recording_number.load();
  note_failure(*state, first, "erro de leitura: IO error: Connection reset by peer");
  note_failure(*state, first, "envio falhou");
  EXPECT_EQ(failure_of(*state), "erro de leitura: IO error: Connection reset by peer");

  begin_recording(*state);
  EXPECT_EQ(failure_of(*state), std::nullopt) << "a start forgets the previous failure";
  // The second begin_recording has made first stale, so both this note and the end_recording below
  // must be ignored.
  note_failure(*state, first, "late");
  end_recording(*state, first);
  EXPECT_EQ(failure_of(*state), std::nullopt);
  EXPECT_TRUE(state->recording.load()) << "an older task never ends the newer recording";

  // Only the current number can end the recording.
  end_recording(*state, state->recording_number.load());
  EXPECT_FALSE(state->recording.load());
}

std::string content_of(const std::filesystem::path& path) {
  std::ifstream file(path);
  return {std::istreambuf_iterator<char>(file), {}};
}

// The previous recording is given up only for the current, unstopped recording, and only
// once its new WAV file is in place; otherwise its WAV file, turns and transcript stay.
TEST_F(RecordingLife, ThePreviousRecordingGoesOnlyWhenTheNewOneBegins) {
  struct Case {
    const char* name;
    bool stopped;
    bool newer_started;
    bool new_wav_written;
    std::expected<bool, std::string> outcome;
  };
  const std::filesystem::path new_wav = folder.path() / "new.wav";
  for (const Case& c : {Case{"current", false, false, true, true}, Case{"stopped meanwhile", true, false, true, false},
                        Case{"followed by a newer one", false, true, true, false},
                        Case{"no new file", false, false, false, std::unexpected("No such file or directory")}}) {
    SCOPED_TRACE(c.name);
    // Every case resets the old WAV, removes the new WAV and the transcript, and reseeds the list
    // with one turn, so leftovers from the previous case cannot hide its outcome.
    std::ofstream(state->wav_path) << "RIFF old";
    std::filesystem::remove(new_wav);
    if (c.new_wav_written) std::ofstream(new_wav) << "RIFF new";
    std::filesystem::remove(state->transcript_path);
    state->segments.with([](TurnList& list) { list = {{"A", "velho", true}}; });
    begin_recording(*state);
    const std::uint64_t number = state->recording_number.load();
    // A stop arriving between the start and the replacement.
    if (c.stopped) state->stop_flag->store(true);
    // A second start raises recording_number past number, so number is no longer current.
    if (c.newer_started) begin_recording(*state);
    // Only an expected true counts as replaced; both false and an error must leave the old WAV,
    // turns and transcript as they were.
    const bool replaced = c.outcome && *c.outcome;
    EXPECT_EQ(replace_previous_recording(*state, number, new_wav), c.outcome);
    EXPECT_EQ(content_of(state->wav_path), replaced ? "RIFF new" : "RIFF old");
    EXPECT_EQ(state->segments.with([](TurnList& list) { return list.empty(); }), replaced);
    // After a replacement the turns belong to number.
    EXPECT_EQ(state->segments.with([&](TurnList&) { return state->turns_owner == number; }), replaced);
    EXPECT_EQ(std::filesystem::exists(state->transcript_path), replaced);
  }
}

}  // namespace
}  // namespace tallyrec
