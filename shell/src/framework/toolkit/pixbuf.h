// An Image as the toolkit draws it: a GdkPixbuf over a copy of its pixels (with alpha, 8 bits
// per channel, four bytes a pixel), which the caller owns and releases with g_object_unref.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "framework/image.h"

namespace orvane::framework {

GdkPixbuf* make_pixbuf(const Image& image);

}  // namespace orvane::framework
