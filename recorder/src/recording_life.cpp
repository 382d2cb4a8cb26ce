/*
 * Moves SharedState through a recording's life. begin_recording bumps recording_number under
 * recording_change, and every later step checks its own number against it, so tasks of an older
 * recording change nothing. The turn list, turns_owner and failure are changed only inside
 * segments.with.
 */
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

bool is_current_recording(const SharedState& state, std::uint64_t number) {
  return state.recording_number.load() == number && !state.stop_flag->load();
}

std::expected<bool, std::string> replace_previous_recording(SharedState& state, std::uint64_t number,
                                                            const std::filesystem::path& new_wav) {
  auto replaced = state.segments.with([&](TurnList& list) -> std::expected<bool, std::string> {
    // The check, the rename and the takeover all run within one segments.with call.
    if (!is_current_recording(state, number)) return false;
    if (auto renamed = rename_data_file(new_wav, state.wav_path); !renamed) {
      return std::unexpected(renamed.error().message());
    }
    // Swapping with a temporary empties the list and frees its storage; setting turns_owner lets
    // this recording's Turn messages count from now on.
    TurnList().swap(list);
    state.turns_owner = number;
    return true;
  });
  // Written after segments.with returns, and only when the takeover happened.
  if (replaced && *replaced) save_live_transcript(state);
  return replaced;
}

void note_failure(SharedState& state, std::uint64_t number, const std::string& text) {
  state.segments.with([&state, number, &text](TurnList&) {
    if (state.recording_number.load() == number && !state.failure) state.failure = text;
  });
  // Rewritten even when the text was not kept.
  save_live_transcript(state);
}

void end_recording(SharedState& state, std::uint64_t number) {
  std::lock_guard lock(state.recording_change);
  // Under recording_change, as in begin_recording, so ending an older number cannot clear the flag
  // a newer start has just set.
  if (state.recording_number.load() == number) state.recording.store(false);
}

}  // namespace tallyrec
