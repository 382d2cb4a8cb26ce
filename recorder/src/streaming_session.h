// One recording's connection to the speech service. session_task opens the secure WebSocket
// (at most 10 s; a recording stopped or followed by a newer one meanwhile then only closes it
// again), starts the message reader and the capture thread (which gives up the previous
// recording once it can record), sends the PCM that the capture thread hands over as
// 5120-byte binary frames, and
// when the audio ends sends the remainder (made up with silence to the service's shortest
// message) and {"type":"Terminate"}, waits for the capture thread and then (at most 5 s) for
// the reader, which ends when the service closes, sends a Close frame, rewrites the
// transcript file and fires the "done" signal once. A connection that cannot be opened, or a
// capture that ends before any stop, ends the recording (its flag cleared); the failures met
// on the way go into the transcript file's "error".
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "capture.h"
#include "shared_state.h"

namespace tallyrec {

class TaskRuntime;

inline constexpr std::size_t PCM_FRAME_BYTES = 5120;
inline constexpr int READER_WAIT_SECS = 5;

// "wss://<speech host>/v3/ws?sample_rate=16000&speech_model=universal-3-5-pro&mode=balanced
// &speaker_labels=true&language_code=pt&token=" followed by the token unchanged.
std::string streaming_url(const std::string& token);

// Starts the streaming task on the runtime and returns at once; nobody waits for the task.
// The task belongs to the recording that state->recording_number names at the call.
void spawn_session_task(TaskRuntime& runtime, std::string token, std::shared_ptr<SharedState> state,
                        DoneSender done_sender, CaptureFunction capture);

}  // namespace tallyrec
