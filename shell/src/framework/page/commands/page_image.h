// An image a page created: straight RGBA pixels, top row first, four bytes per pixel.
#pragma once

#include "framework/image.h"
#include "framework/page/commands/arguments.h"
#include "framework/page/commands/resource_table.h"

namespace orvane::framework {

struct PageImage : Resource {
  explicit PageImage(Image made) : image(std::move(made)) {}
  Image image;
};

// Reads {rgba: array of bytes, width, height}; an error unless the array holds exactly
// width × height × 4 bytes (the product checked for overflow).
Result<Image> image_from_arguments(const Json& args);

}  // namespace orvane::framework
