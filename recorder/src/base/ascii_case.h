// Letter-case-insensitive comparison of protocol tokens (header names and values, host
// names), which are ASCII: no locale is involved.
#pragma once

#include <algorithm>
#include <string_view>

namespace tallyrec {

inline bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
  return std::ranges::equal(a, b, [&](unsigned char x, unsigned char y) { return lower(x) == lower(y); });
}

}  // namespace tallyrec
