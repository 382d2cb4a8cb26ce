// Prints the default window icon's RGBA bytes as one line of hexadecimal digits, so a test can
// compare what the notification area shows with the picture the program carries.
#include <cstdio>

#include "default_window_icon.h"

int main() {
  for (unsigned char byte : orvane::DEFAULT_WINDOW_ICON_RGBA) std::printf("%02x", byte);
  std::printf("\n");
}
