// The sending end of one recording's PCM channel, as the capture thread sees it: 16-bit
// little-endian mono PCM at 16 kHz, offered without waiting. The channel holds at most
// PCM_CHANNEL_CAPACITY chunks; a chunk that finds it full, or finds the receiver gone, is
// dropped. Destroying the sender closes the channel: the receiver still gets the chunks
// queued before, then the end of the audio.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tallyrec {

inline constexpr std::size_t PCM_CHANNEL_CAPACITY = 64;

using PcmChunk = std::vector<std::uint8_t>;

class PcmSender {
 public:
  virtual ~PcmSender() = default;
  // True when the chunk was queued; false when it was dropped (channel full or receiver gone).
  virtual bool try_send(PcmChunk chunk) = 0;
};

}  // namespace tallyrec
