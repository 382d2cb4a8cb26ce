#include "recording_life.h"

#include <gtest/gtest.h>

#include <fstream>

#include "temp_folder.h"

namespace tallyrec {
namespace {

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
  const std::uint64_t first = state->recording_number.load();
  note_failure(*state, first, "erro de leitura: IO error: Connection reset by peer");
  note_failure(*state, first, "envio falhou");
  EXPECT_EQ(failure_of(*state), "erro de leitura: IO error: Connection reset by peer");

  begin_recording(*state);
  EXPECT_EQ(failure_of(*state), std::nullopt) << "a start forgets the previous failure";
  note_failure(*state, first, "late");
  end_recording(*state, first);
  EXPECT_EQ(failure_of(*state), std::nullopt);
  EXPECT_TRUE(state->recording.load()) << "an older task never ends the newer recording";

  end_recording(*state, state->recording_number.load());
  EXPECT_FALSE(state->recording.load());
}

// The previous recording is given up only by a connection of the current, unstopped one.
TEST_F(RecordingLife, ThePreviousRecordingGoesOnlyWhenTheNewOneBegins) {
  struct Case {
    const char* name;
    bool stopped;
    bool newer_started;
    bool replaced;
  };
  for (const Case& c : {Case{"current", false, false, true}, Case{"stopped meanwhile", true, false, false},
                        Case{"followed by a newer one", false, true, false}}) {
    SCOPED_TRACE(c.name);
    std::ofstream(state->wav_path) << "RIFF old";
    state->segments.with([](TurnList& list) { list = {{"A", "velho", true}}; });
    begin_recording(*state);
    const std::uint64_t number = state->recording_number.load();
    if (c.stopped) state->stop_flag->store(true);
    if (c.newer_started) begin_recording(*state);
    EXPECT_EQ(replace_previous_recording(*state, number), c.replaced);
    EXPECT_EQ(std::filesystem::exists(state->wav_path), !c.replaced);
    EXPECT_EQ(state->segments.with([](TurnList& list) { return list.empty(); }), c.replaced);
  }
}

}  // namespace
}  // namespace tallyrec
