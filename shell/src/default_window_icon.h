// The application's icon as one 32 by 32 picture, 8 bits per channel in the order red, green,
// blue, alpha (straight, not premultiplied), rows from top to bottom: the default icon of the
// windows and the notification-area icon. Its definition is made at build time from the same
// artwork as the installed PNG icons, so every size shows the same picture.
#pragma once

#include <array>

namespace orvane {

inline constexpr int DEFAULT_WINDOW_ICON_SIZE = 32;

extern const std::array<unsigned char, DEFAULT_WINDOW_ICON_SIZE * DEFAULT_WINDOW_ICON_SIZE * 4>
    DEFAULT_WINDOW_ICON_RGBA;

}  // namespace orvane
