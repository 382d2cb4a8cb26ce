// Writes a WAV file the way a recording does, for readers outside the recorder to check:
//   wav_file_driver PATH CHUNKS CHUNK_BYTES [unfinished]
// Sample n of the data is the 16-bit value (n * 7919) mod 65536, little-endian. With
// "unfinished" the program ends without the final header, as a recorder killed mid-recording.
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

#include "wav_file.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: wav_file_driver PATH CHUNKS CHUNK_BYTES [unfinished]\n";
    return 2;
  }
  const long chunks = std::atol(argv[2]);
  const std::size_t chunk_bytes = std::strtoul(argv[3], nullptr, 10);
  const bool finish = !(argc > 4 && std::strcmp(argv[4], "unfinished") == 0);

  auto wav = tallyrec::create_wav_file(argv[1]);
  if (!wav) {
    std::cerr << "[audio] wav: " << wav.error() << "\n";
    return 1;
  }
  std::uint32_t sample = 0;
  std::vector<std::uint8_t> chunk(chunk_bytes);
  for (long c = 0; c < chunks; ++c) {
    for (std::size_t i = 0; i < chunk_bytes; ++i) {
      const std::uint16_t value = static_cast<std::uint16_t>((sample + i / 2) * 7919u);
      chunk[i] = static_cast<std::uint8_t>(i % 2 == 0 ? value : value >> 8);
    }
    sample += static_cast<std::uint32_t>(chunk_bytes / 2);
    tallyrec::append_pcm(*wav, chunk);
  }
  if (finish) tallyrec::finish_wav_file(*wav);
  return 0;
}
