// The audio host on a PulseAudio server (also PipeWire's): a sink is a render endpoint and
// its input stream records the sink's monitor source, passing packets on only while the sink
// runs; a source that is not a monitor is a capture endpoint. No reachable server reads as a
// host without endpoints.
#pragma once

#include <memory>

#include "audio/audio_host.h"

namespace tallyrec::audio {

// Connects at once (bounded: never waits long for a server that does not answer).
std::unique_ptr<AudioHost> make_pulse_host();

}  // namespace tallyrec::audio
