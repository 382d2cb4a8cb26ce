/*
 * Checks straight RGBA images and reorders their bytes into the ARGB32 layout that icon pixmaps
 * are carried in.
 */
#include "framework/toolkit/icon_pixmap.h"

#include <cstddef>
#include <string>

namespace orvane::framework {

Result<void> check_image(const Image& image) {
  const bool sized = image.width > 0 && image.height > 0 &&
                     image.rgba.size() == static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4;
  if (!sized) {
    return fail("an icon of " + std::to_string(image.width) + "x" + std::to_string(image.height) + " needs " +
                "width * height * 4 bytes of RGBA, not " + std::to_string(image.rgba.size()));
  }
  return {};
}

std::vector<unsigned char> argb32_network_order(const Image& image) {
  std::vector<unsigned char> argb(image.rgba.size());
  for (std::size_t at = 0; at + 3 < image.rgba.size(); at += 4) {
    // Each pixel's alpha byte moves to the front: RGBA bytes 10 20 30 FF become FF 10 20 30.
    argb[at] = image.rgba[at + 3];
    argb[at + 1] = image.rgba[at];
    argb[at + 2] = image.rgba[at + 1];
    argb[at + 3] = image.rgba[at + 2];
  }
  return argb;
}

}  // namespace orvane::framework
