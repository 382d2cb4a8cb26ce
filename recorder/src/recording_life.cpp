#include "recording_life.h"

#include "data_folder.h"
#include "transcript_file.h"

namespace tallyrec {

void begin_recording(SharedState& state) {
  {
    std::lock_guard lock(state.recording_change);
    state.recording.store(true);
    state.stop_flag->store(false);
    state.recording_number.fetch_add(1);
  }
  // After the count: an older task's failure noted from now on is passed over.
  state.segments.with([&state](TurnList&) { state.failure.reset(); });
}

bool replace_previous_recording(SharedState& state, std::uint64_t number) {
  const bool current = state.segments.with([&state, number](TurnList& list) {
    if (state.recording_number.load() != number || state.stop_flag->load()) return false;
    TurnList().swap(list);
    return true;
  });
  if (!current) return false;
  (void)remove_data_file(state.wav_path);  // a missing file is no error
  save_live_transcript(state);
  return true;
}

void note_failure(SharedState& state, std::uint64_t number, const std::string& text) {
  state.segments.with([&state, number, &text](TurnList&) {
    if (state.recording_number.load() == number && !state.failure) state.failure = text;
  });
  save_live_transcript(state);
}

void end_recording(SharedState& state, std::uint64_t number) {
  std::lock_guard lock(state.recording_change);
  if (state.recording_number.load() == number) state.recording.store(false);
}

}  // namespace tallyrec
