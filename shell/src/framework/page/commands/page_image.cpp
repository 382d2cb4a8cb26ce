/*
 * Turns a page's width, height and rgba arguments into an Image. Each side is bounded, the byte
 * count width × height × 4 is checked for overflow, and the array must have exactly that length
 * and hold only integers 0 to 255, which are copied in order.
 */
#include "framework/page/commands/page_image.h"

#include <limits>

namespace orvane::framework {
namespace {

// Bounding each side to the int32 range lets the casts to int below keep the value.
constexpr int64_t MAX_SIDE = std::numeric_limits<int32_t>::max();

// Example: width 2 and height 3 give 6 pixels and 24 bytes; a product that wraps size_t becomes an
// error instead.
Result<size_t> byte_count(int64_t width, int64_t height) {
  size_t pixels = 0;
  size_t bytes = 0;
  if (__builtin_mul_overflow(static_cast<size_t>(width), static_cast<size_t>(height), &pixels) ||
      __builtin_mul_overflow(pixels, size_t{4}, &bytes)) {
    return std::unexpected(Error{"the image size overflows"});
  }
  return bytes;
}

}  // namespace

Result<Image> image_from_arguments(const Json& args) {
  auto width = integer_argument(args, "width", 1, MAX_SIDE);
  if (!width) return std::unexpected(width.error());
  auto height = integer_argument(args, "height", 1, MAX_SIDE);
  if (!height) return std::unexpected(height.error());
  auto bytes = byte_count(*width, *height);
  if (!bytes) return std::unexpected(bytes.error());
  const Json* rgba = optional_argument(args, "rgba");
  if (!rgba || !rgba->is_array()) return std::unexpected(Error{"argument rgba must be an array of bytes"});
  // The length is compared before any element is read, so a wrongly sized array is refused without
  // copying.
  if (rgba->size() != *bytes) {
    return std::unexpected(Error{"argument rgba holds " + std::to_string(rgba->size()) + " bytes, not width × height × 4 = " +
                                 std::to_string(*bytes)});
  }
  Image image;
  image.width = static_cast<int>(*width);
  image.height = static_cast<int>(*height);
  image.rgba.reserve(*bytes);
  for (const Json& byte : *rgba) {
    if (!byte.is_number_integer() || byte.get<int64_t>() < 0 || byte.get<int64_t>() > 255) {
      return std::unexpected(Error{"argument rgba must be an array of bytes"});
    }
    image.rgba.push_back(static_cast<unsigned char>(byte.get<int64_t>()));
  }
  return image;
}

}  // namespace orvane::framework
