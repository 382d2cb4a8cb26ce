// The capture thread of one recording: a loopback stream on every output device plus the
// default microphone. Each pass takes one loopback buffer (the first device in list order
// that has one; the others' waiting buffers are dropped), mixes in at most one microphone
// buffer, converts to 16-bit PCM, offers a copy to the streaming connection and appends the
// same bytes to the WAV file. Once its loopback streams run and the WAV file holds its
// header, it asks its recording whether to go ahead; a refusal removes the file and ends it.
// Ends when the stop flag is raised; the WAV file is complete and closed before the PCM sender
// is released. A capture that cannot start (no output device, no loopback stream, no WAV
// file) ends at once, removing a WAV file it began; that and a failed WAV write (reported once
// until writing works again) reach the recording through its CaptureReport as well as
// standard error. A chunk that does not fit (a full disk) is cut off again, so the file stays
// a valid WAV file of what fitted, and the next pass tries again.
#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "pcm_channel.h"

namespace tallyrec {

namespace audio { class AudioHost; }

// What the capture thread tells its recording, on that thread. Each member may be empty.
struct CaptureReport {
  // The capture can record. Gives whether the recording goes ahead; an error is a failure of
  // the capture, in the words of the "[audio] wav: " line. Empty: it goes ahead.
  std::function<std::expected<bool, std::string>()> begun;
  // A failure, in the words of its log line without the bracketed tag
  // ("wav: No space left on device").
  std::function<void(const std::string& failure)> failed;
  // The WAV file takes audio again after a failed write.
  std::function<void()> wav_recovered;
};

// The body that a streaming session runs on its capture thread; run_capture in production,
// a generator of test chunks in the session's tests.
using CaptureFunction = std::function<void(std::unique_ptr<PcmSender> pcm_sender,
                                           std::shared_ptr<std::atomic<bool>> stop_flag,
                                           std::filesystem::path wav_path, CaptureReport report)>;

void capture_thread_main(std::unique_ptr<PcmSender> pcm_sender,
                         std::shared_ptr<std::atomic<bool>> stop_flag,
                         std::filesystem::path wav_path, CaptureReport report);

// Captures on the PulseAudio server of the environment.
void run_capture(std::unique_ptr<PcmSender> pcm_sender,
                 std::shared_ptr<std::atomic<bool>> stop_flag,
                 const std::filesystem::path& wav_path, const CaptureReport& report = {});

// The same capture on the given audio host. (A separate name, so that run_capture stays one
// function that converts to a CaptureFunction.)
void run_capture_on(audio::AudioHost& host, std::unique_ptr<PcmSender> pcm_sender,
                    std::shared_ptr<std::atomic<bool>> stop_flag, const std::filesystem::path& wav_path,
                    const CaptureReport& report = {});

}  // namespace tallyrec
