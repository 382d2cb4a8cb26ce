/*
 * Checks converting an RGBA image to ARGB bytes for an icon pixmap, and rejecting images whose
 * byte count does not match width × height × 4.
 */
#include "framework/toolkit/icon_pixmap.h"

#include <gtest/gtest.h>

namespace orvane::framework {
namespace {

TEST(IconPixmap, PutsAlphaFirstInEachPixel) {
  // Two pixels: 11 22 33 44 becomes 44 11 22 33, and AA BB CC 00 becomes 00 AA BB CC.
  const Image image{2, 1, {0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 0xCC, 0x00}};
  ASSERT_TRUE(check_image(image));
  EXPECT_EQ(argb32_network_order(image), (std::vector<unsigned char>{0x44, 0x11, 0x22, 0x33, 0x00, 0xAA, 0xBB, 0xCC}));
}

TEST(IconPixmap, RefusesAnImageWhoseBytesDoNotMatchItsSize) {
  // A zero size is refused, as are 15 bytes where 2 × 2 × 4 = 16 are needed, and negative sizes
  // even when the product would match.
  EXPECT_FALSE(check_image(Image{0, 0, {}}));
  EXPECT_FALSE(check_image(Image{2, 2, std::vector<unsigned char>(15)}));
  EXPECT_FALSE(check_image(Image{-1, -1, std::vector<unsigned char>(4)}));
}

}  // namespace
}  // namespace orvane::framework
