/*
 * Checks image_from_arguments, which builds an image from a JSON object with rgba, width and
 * height. It accepts only integer pixel bytes from 0 to 255 that number exactly width × height ×
 * 4.
 */
#include "framework/page/commands/page_image.h"

#include <gtest/gtest.h>

namespace orvane::framework {
namespace {

TEST(PageImage, TakesExactlyWidthTimesHeightTimesFourBytes) {
  // 2 × 1 × 4 = 8 bytes, so the array fits exactly.
  auto image = image_from_arguments({{"rgba", {1, 2, 3, 4, 5, 6, 7, 8}}, {"width", 2}, {"height", 1}});
  ASSERT_TRUE(image) << image.error().text;
  EXPECT_EQ(image->width, 2);
  EXPECT_EQ(image->height, 1);
  EXPECT_EQ(image->rgba, (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(PageImage, RefusesMalformedPixels) {
  // Cases in order: a wrong byte count, a product too large to hold, a zero size, bytes outside 0
  // to 255 or not integers, a non-integer width, rgba as a string, a missing height, and arguments
  // that are not an object.
  const Json cases[] = {
      {{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}},                      // too short
      {{"rgba", {1, 2, 3, 4, 5}}, {"width", 1}, {"height", 1}},                // too long
      {{"rgba", Json::array()}, {"width", 2147483647}, {"height", 2147483647}},  // size near overflow
      {{"rgba", Json::array()}, {"width", 0}, {"height", 0}},
      {{"rgba", {1, 2, 3, 256}}, {"width", 1}, {"height", 1}},
      {{"rgba", {1, 2, 3, -1}}, {"width", 1}, {"height", 1}},
      {{"rgba", {1, 2, 3, 4.5}}, {"width", 1}, {"height", 1}},
      {{"rgba", {1, 2, 3, 4}}, {"width", 1.5}, {"height", 1}},
      {{"rgba", "AAAA"}, {"width", 1}, {"height", 1}},
      {{"rgba", {1, 2, 3, 4}}, {"width", 1}},
      Json("not an object"),
  };
  for (const Json& args : cases) EXPECT_FALSE(image_from_arguments(args)) << args.dump();
}

}  // namespace
}  // namespace orvane::framework
