// Writes the default window icon compiled into the shell to standard output as its raw bytes
// (32 by 32 straight RGBA, rows from the top), so that a test can compare it with the PNG icons.
#include <cstdio>

#include "default_window_icon.h"

int main() {
  const auto& icon = orvane::DEFAULT_WINDOW_ICON_RGBA;
  const bool written = std::fwrite(icon.data(), 1, icon.size(), stdout) == icon.size();
  return written && std::fflush(stdout) == 0 ? 0 : 1;
}
