/*
 * Fills the 32 by 32 RGBA icon array at compile time with one four-byte value repeated for every
 * pixel.
 */
#include "default_window_icon.h"

#include <cstddef>

namespace orvane {
namespace {

constexpr auto plain_icon() {
  std::array<unsigned char, DEFAULT_WINDOW_ICON_SIZE * DEFAULT_WINDOW_ICON_SIZE * 4> pixels{};
  // The step of 4 moves from pixel to pixel, one byte per channel.
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = 0x2b;
    pixels[i + 1] = 0x5c;
    pixels[i + 2] = 0xd6;
    pixels[i + 3] = 0xff;
  }
  return pixels;
}

}  // namespace

const std::array<unsigned char, DEFAULT_WINDOW_ICON_SIZE * DEFAULT_WINDOW_ICON_SIZE * 4> DEFAULT_WINDOW_ICON_RGBA =
    plain_icon();

}  // namespace orvane
