// The life of one recording in SharedState. A start that can go ahead begins it; only once
// it really records (its streaming connection open and its capture begun, the new WAV file
// written beside the old one) are the previous recording's turns and WAV file given up; a
// failure it meets is kept for the transcript file; a recording whose connection cannot be
// opened, or whose capture ends before any stop, ends by itself.
// Each recording is named by the recording_number its start gave it: what an older
// recording's tasks report is passed over once a newer one has begun.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "shared_state.h"

namespace tallyrec {

// Sets `recording`, clears `stop_flag`, counts the recording and forgets the previous one's
// failure (the transcript file keeps it until the new recording writes it).
void begin_recording(SharedState& state);

// Whether `number` is still the current recording and has not been stopped.
bool is_current_recording(const SharedState& state, std::uint64_t number);

// The recording records: its new WAV file (written at `new_wav`) is renamed over the previous
// one, the turn list emptied and taken over, and the transcript file written. Nothing is
// touched, and false is given, when the recording has been stopped or followed by a newer one
// meanwhile; an error, with nothing touched either, when the file cannot be renamed.
std::expected<bool, std::string> replace_previous_recording(SharedState& state, std::uint64_t number,
                                                            const std::filesystem::path& new_wav);

// Keeps `text` as the recording's failure unless it already has one or a newer recording has
// begun, then rewrites the transcript file.
void note_failure(SharedState& state, std::uint64_t number, const std::string& text);

// Clears `recording` when `number` is still the current recording (a stop may have done so
// already).
void end_recording(SharedState& state, std::uint64_t number);

}  // namespace tallyrec
