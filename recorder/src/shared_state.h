// The recorder's one shared record, made once at start-up and held by reference count by the
// control server, each streaming task and each message reader.
// The two flags are written only by the control-server thread; the turn list and the parked
// "done" receiver each have their own lock, and no code holds both at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/guarded.h"
#include "turn_list.h"

namespace tallyrec {

// The one-shot "done" signal of a streaming task. A sender released without a value reads
// on the receiving side as a closed channel (std::future_errc::broken_promise).
using DoneSender = std::promise<void>;
using DoneReceiver = std::future<void>;

struct SharedState {
  SharedState(std::filesystem::path transcript, std::filesystem::path wav)
      : transcript_path(std::move(transcript)), wav_path(std::move(wav)) {}

  const std::filesystem::path transcript_path;
  const std::filesystem::path wav_path;
  // Shared with the capture thread, which holds its own reference.
  const std::shared_ptr<std::atomic<bool>> stop_flag = std::make_shared<std::atomic<bool>>(false);
  Guarded<TurnList> segments;
  // Read and written only inside segments.with(), so that a file write sees them together
  // with the turns:
  // the first failure the current recording has met, for the transcript file's "error";
  std::optional<std::string> failure;
  // the recording whose turns the list holds: 0 for those the transcript file held when the
  // recorder started, until a recording really begins and takes the list over;
  std::uint64_t turns_owner = 0;
  // whether the last write of the transcript file failed (a full disk), so that a later
  // chance to write it is taken.
  bool transcript_behind = false;
  Guarded<std::optional<DoneReceiver>> done_receiver;
  std::atomic<bool> recording{false};
  // Counts the starts. A streaming task that outlives its recording (its connection took
  // longer than the stop's wait) sees a newer number and leaves the newer recording's audio,
  // WAV file and turn list alone.
  std::atomic<std::uint64_t> recording_number{0};
  // Held by a start while it sets `recording` and counts itself, and by a streaming task
  // while it clears `recording` for its own recording only, so that an older task never
  // clears a newer recording's flag. Never held together with another lock.
  std::mutex recording_change;
};

// The state for a data folder: "live_transcript.json" and "reuniao_audio.wav" inside it. The
// turn list starts empty (load_live_transcript fills it from the file).
std::shared_ptr<SharedState> make_shared_state(const std::filesystem::path& data_folder);

}  // namespace tallyrec
