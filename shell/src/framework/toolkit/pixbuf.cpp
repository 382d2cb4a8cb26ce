/*
 * Copies an Image's RGBA pixels into GBytes and builds a pixbuf over them, with rows of width
 * times four bytes.
 */
#include "framework/toolkit/pixbuf.h"

namespace orvane::framework {

GdkPixbuf* make_pixbuf(const Image& image) {
  GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height, image.width * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace orvane::framework
