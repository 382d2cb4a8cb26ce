// The recording's WAV file: RIFF/WAVE, one PCM format chunk and one data chunk, 16 kHz,
// mono, 16-bit. Created with a placeholder header (sizes 36 and 0), appended to unbuffered,
// and given its real sizes only by finish_wav_file.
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
  std::uint32_t sample_rate = 16000;
  std::uint16_t channels = 1;
  std::uint16_t bits_per_sample = 16;
};

// Creates or empties the file and writes the placeholder header. The error text is what the
// "[audio] wav: " line prints.
std::expected<WavFile, std::string> create_wav_file(const std::filesystem::path& path);

// Writes the 44-byte header with `data_length` at offset 0, then moves back to the end.
std::expected<void, std::string> write_wav_header(WavFile& wav, std::uint32_t data_length);

// Appends the chunk at the end; counts it only when the whole chunk was written.
void append_pcm(WavFile& wav, std::span<const std::uint8_t> chunk);

// Writes the final header (an error is passed over) and closes the file.
void finish_wav_file(WavFile& wav);

}  // namespace tallyrec
