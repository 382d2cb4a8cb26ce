/*
 * Writes a growing 16-bit PCM WAV file. build_header lays out the 44-byte little-endian RIFF
 * header, create_wav_file writes it with zero sizes, and append_pcm adds chunks at the end,
 * counting them in data_len and file_length. The header's sizes are rewritten in place once a
 * second of bytes is undeclared, after a partly written chunk is cut back, and at finish.
 * declared_len follows what the header on disk says, so an update that fails leaves the gap open
 * and the next append tries again.
 */
#include "wav_file.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

#include "data_folder.h"

namespace tallyrec {
namespace {

using Header = std::array<std::uint8_t, WAV_HEADER_BYTES>;

std::string last_error_text() { return std::error_code(errno, std::generic_category()).message(); }

void put_tag(Header& header, std::size_t offset, const char (&tag)[5]) {
  for (std::size_t i = 0; i < 4; ++i) header[offset + i] = static_cast<std::uint8_t>(tag[i]);
}

void put_u16(Header& header, std::size_t offset, std::uint16_t value) {
  header[offset] = static_cast<std::uint8_t>(value);
  header[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put_u32(Header& header, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) header[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t byte_rate(const WavFile& wav) {
  // With the defaults this is 16000 * 1 * 2 = 32000 bytes per second. It is both the header's byte
  // rate and the undeclared amount that triggers a header update.
  return wav.sample_rate * wav.channels * (wav.bits_per_sample / 8u);
}

// Sizes and rates in 32-bit unsigned arithmetic, wrapping modulo 2^32.
Header build_header(const WavFile& wav, std::uint32_t data_length) {
  const std::uint16_t bytes_per_sample = wav.bits_per_sample / 8;
  Header header{};
  put_tag(header, 0, "RIFF");
  // The RIFF size counts everything after its own 8 bytes: the 36 remaining header bytes plus the
  // data, so 36 for an empty file.
  put_u32(header, 4, data_length + 36u);
  put_tag(header, 8, "WAVE");
  put_tag(header, 12, "fmt ");
  put_u32(header, 16, 16);
  put_u16(header, 20, 1);  // PCM
  put_u16(header, 22, wav.channels);
  put_u32(header, 24, wav.sample_rate);
  put_u32(header, 28, byte_rate(wav));
  // Bytes per sample frame: 2 for mono 16-bit.
  put_u16(header, 32, static_cast<std::uint16_t>(bytes_per_sample * wav.channels));
  put_u16(header, 34, wav.bits_per_sample);
  put_tag(header, 36, "data");
  put_u32(header, 40, data_length);
  return header;
}

// The header written in place with one positioned write; the file position stays at the end.
void update_declared_sizes(WavFile& wav) {
  const Header header = build_header(wav, wav.data_len);
  // pwrite leaves the file offset at the end, so the next append needs no seek. A short or failed
  // write leaves declared_len as it was.
  if (::pwrite(wav.file.get(), header.data(), header.size(), 0) == static_cast<ssize_t>(header.size())) {
    wav.declared_len = wav.data_len;
  }
}

// What a chunk written in part left behind the whole ones goes again, so that the file holds
// whole chunks only and the next one follows them; the header then declares them all.
void cut_back_to_whole_chunks(WavFile& wav) {
  const auto length = static_cast<off_t>(wav.file_length);
  // file_length counts only whole chunks, so truncating to it drops the partial bytes, and the
  // seek puts the next append right after them. The header is rewritten only when both succeed.
  if (::ftruncate(wav.file.get(), length) == 0 && ::lseek(wav.file.get(), length, SEEK_SET) == length) {
    update_declared_sizes(wav);
  }
}

}  // namespace

std::expected<WavFile, std::string> create_wav_file(const std::filesystem::path& path) {
  auto fd = open_data_file(path, O_WRONLY | O_CREAT | O_TRUNC);
  if (!fd) return std::unexpected(fd.error().message());
  WavFile wav{.file = std::move(*fd)};
  if (auto written = write_wav_header(wav, 0); !written) return std::unexpected(written.error());
  return wav;
}

std::expected<void, std::string> write_wav_header(WavFile& wav, std::uint32_t data_length) {
  const Header header = build_header(wav, data_length);
  // Appends write at the current offset, so the header write must start at 0 and the offset must
  // go back to the end afterwards.
  if (::lseek(wav.file.get(), 0, SEEK_SET) < 0) return std::unexpected(last_error_text());
  if (!write_fully(wav.file.get(), header.data(), header.size())) return std::unexpected(last_error_text());
  if (::lseek(wav.file.get(), 0, SEEK_END) < 0) return std::unexpected(last_error_text());
  wav.declared_len = data_length;
  return {};
}

std::expected<void, std::string> append_pcm(WavFile& wav, std::span<const std::uint8_t> chunk) {
  if (!write_fully(wav.file.get(), chunk.data(), chunk.size())) {
    // The errno text is taken before the cleanup calls can change errno.
    std::string error = last_error_text();
    cut_back_to_whole_chunks(wav);
    return std::unexpected(std::move(error));
  }
  wav.file_length += chunk.size();
  wav.data_len += static_cast<std::uint32_t>(chunk.size());
  // Unsigned subtraction stays right across the 2^32 wrap of data_len. Example: with 0 declared,
  // appending reaches 32000 bytes, 32000 >= 32000, and the header is updated.
  if (wav.data_len - wav.declared_len >= byte_rate(wav)) update_declared_sizes(wav);
  return {};
}

void finish_wav_file(WavFile& wav) {
  (void)write_wav_header(wav, wav.data_len);
  // Closing the descriptor after the header write means later calls on this WavFile have no file
  // to use.
  wav.file.reset();
}

}  // namespace tallyrec
