// Pictures as the notification-area protocol carries them: 32-bit ARGB pixels in network
// byte order (alpha, red, green, blue byte by byte), rows from top to bottom, made from the
// layer's straight RGBA images.
#pragma once

#include <vector>

#include "framework/error.h"
#include "framework/image.h"

namespace orvane::framework {

// An error unless the image has a positive size and width * height * 4 bytes.
Result<void> check_image(const Image& image);

// The pixels of a checked image in ARGB32 network byte order.
std::vector<unsigned char> argb32_network_order(const Image& image);

}  // namespace orvane::framework
