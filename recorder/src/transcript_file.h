// Publishes the live transcript: "live_transcript.json" rewritten whole from SharedState
// whenever the transcript or the recording state may have changed. Compact JSON with sorted
// keys: {"error":…,"recording":…,"turns":[{"final":…,"speaker":…,"text":…},…],"updated":…},
// where "error" is there only while the current recording has met a failure. The file is
// replaced by a rename, so a reader never finds it half-written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shared_state.h"
#include "turn_list.h"

namespace tallyrec {

// Rewrites the file at state.transcript_path; holds the turn list's lock from reading the
// list to the end of the write. Every failure is passed over silently, leaving the previous
// file as it was; it is noted in state.transcript_behind.
void save_live_transcript(SharedState& state);

// Rewrites the file only when its last write failed.
void save_live_transcript_if_behind(SharedState& state);

// Fills the turn list with the turns of the file as it lies on disk (none when it cannot be
// read), so that a recorder that has just started rewrites the file with the previous
// meeting's turns until a new recording really begins.
void load_live_transcript(SharedState& state);

// The turns of a transcript file's content; objects that are not well-formed turns are passed
// over, and anything that is not a transcript gives none.
TurnList parse_live_transcript_turns(std::string_view content);

// The file's bytes for the given state; `updated` in seconds since 1970. Written directly
// (keys in sorted order) rather than through a JSON value tree: the file is rewritten for
// every turn the service sends, so its cost must stay close to that of writing the bytes.
std::string render_live_transcript(bool recording, const TurnList& turns, double updated,
                                   const std::optional<std::string>& failure = std::nullopt);

}  // namespace tallyrec
