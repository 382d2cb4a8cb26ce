/*
 * Maps a SampleFormat to its display name by indexing a table laid out in the enum's declaration
 * order.
 */
#include "audio/audio_host.h"

#include <array>

namespace tallyrec::audio {

std::string_view sample_format_name(SampleFormat format) {
  static constexpr std::array<std::string_view, 15> names = {
      "I8", "I16", "I24", "I32", "I64", "U8", "U16", "U24", "U32", "U64", "F32", "F64", "DsdU8", "DsdU16", "DsdU32"};
  return names[static_cast<std::size_t>(format)];
}

}  // namespace tallyrec::audio
