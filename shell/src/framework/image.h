// A picture held in memory: straight (not premultiplied) RGBA, 8 bits per channel, rows from
// top to bottom, width * height * 4 bytes.
#pragma once

#include <vector>

namespace orvane::framework {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgba;
};

}  // namespace orvane::framework
