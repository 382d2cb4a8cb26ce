// The recording's WAV file: RIFF/WAVE, one PCM format chunk and one data chunk, 16 kHz,
// mono, 16-bit. Created with a placeholder header (sizes 36 and 0) and appended to
// unbuffered. While it grows, the header's two sizes are brought up to date whenever a
// second of audio (the byte rate) has been appended since they were last written, so that
// a recording cut off at any moment (the process killed) is a valid file declaring all but
// at most its last second; finish_wav_file writes the final sizes. A chunk that cannot be
// written whole (a full disk) is cut off again and the sizes are written at once, so the file
// is then a valid WAV file of exactly what fitted.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "base/unique_fd.h"

namespace tallyrec {

inline constexpr std::size_t WAV_HEADER_BYTES = 44;

struct WavFile {
  UniqueFd file;
  std::uint32_t data_len = 0;  // PCM bytes appended successfully, modulo 2^32
  std::uint32_t declared_len = 0;  // the data size the header on disk declares
  std::uint64_t file_length = WAV_HEADER_BYTES;  // the header and the chunks appended, not wrapped
  std::uint32_t sample_rate = 16000;
  std::uint16_t channels = 1;
  std::uint16_t bits_per_sample = 16;
};

// Creates or empties the file and writes the placeholder header. The error text is what the
// "[audio] wav: " line prints.
std::expected<WavFile, std::string> create_wav_file(const std::filesystem::path& path);

// Writes the 44-byte header with `data_length` at offset 0, then moves back to the end.
// `declared_len` becomes `data_length`.
std::expected<void, std::string> write_wav_header(WavFile& wav, std::uint32_t data_length);

// Appends the chunk at the end; counts it only when the whole chunk was written, and then
// updates the header's sizes once a second of audio is undeclared (a failure of that update
// is passed over: the next chunk tries again). A chunk written in part is cut off again. The
// error text of a failed chunk write.
std::expected<void, std::string> append_pcm(WavFile& wav, std::span<const std::uint8_t> chunk);

// Writes the final header (an error is passed over) and closes the file.
void finish_wav_file(WavFile& wav);

}  // namespace tallyrec
