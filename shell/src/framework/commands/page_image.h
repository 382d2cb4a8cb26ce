// An image a page created: straight RGBA pixels, top row first, four bytes per pixel.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/commands/arguments.h"
#include "framework/commands/resource_table.h"

namespace orvane::framework {

struct PageImage : Resource {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgba;
};

// Reads {rgba: array of bytes, width, height}; an error unless the array holds exactly
// width × height × 4 bytes (the product checked for overflow).
Result<PageImage> image_from_arguments(const Json& args);

}  // namespace orvane::framework
