// The capture thread of one recording: a loopback stream on every output device plus the
// default microphone. Each pass takes one loopback buffer (the first device in list order
// that has one; the others' waiting buffers are dropped), mixes in at most one microphone
// buffer, converts to 16-bit PCM, offers a copy to the streaming connection and appends the
// same bytes to the WAV file. Ends when the stop flag is raised; the WAV file is complete and
// closed before the PCM sender is released. A capture that cannot start (no output device,
// no loopback stream, no WAV file) ends at once; that and a failed WAV write (reported once)
// reach the recording through its FailureReport as well as standard error.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "pcm_channel.h"

namespace tallyrec {

namespace audio { class AudioHost; }

// Called on the capture thread with the text of a failure's log line without its bracketed
// tag ("wav: No space left on device"). May be empty.
using FailureReport = std::function<void(const std::string& failure)>;

// The body that a streaming session runs on its capture thread; run_capture in production,
// a generator of test chunks in the session's tests.
using CaptureFunction = std::function<void(std::unique_ptr<PcmSender> pcm_sender,
                                           std::shared_ptr<std::atomic<bool>> stop_flag,
                                           std::filesystem::path wav_path, FailureReport report)>;

void capture_thread_main(std::unique_ptr<PcmSender> pcm_sender,
                         std::shared_ptr<std::atomic<bool>> stop_flag,
                         std::filesystem::path wav_path, FailureReport report);

// Captures on the PulseAudio server of the environment.
void run_capture(std::unique_ptr<PcmSender> pcm_sender,
                 std::shared_ptr<std::atomic<bool>> stop_flag,
                 const std::filesystem::path& wav_path, const FailureReport& report = nullptr);

// The same capture on the given audio host. (A separate name, so that run_capture stays one
// function that converts to a CaptureFunction.)
void run_capture_on(audio::AudioHost& host, std::unique_ptr<PcmSender> pcm_sender,
                    std::shared_ptr<std::atomic<bool>> stop_flag, const std::filesystem::path& wav_path,
                    const FailureReport& report = nullptr);

}  // namespace tallyrec
