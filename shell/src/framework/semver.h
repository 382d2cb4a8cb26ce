// Semantic versions (major.minor.patch, an optional "-" pre-release part and an optional "+"
// build part), as the package information carries the application's version.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/error.h"

namespace orvane::framework {

struct SemVer {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::string pre_release;  // empty when absent
  std::string build;        // empty when absent

  bool operator==(const SemVer&) const = default;
};

// An error for anything but the form above: numbers without leading zeros, and dot-separated
// identifiers of ASCII letters, digits and "-" (a numeric pre-release identifier without a
// leading zero).
Result<SemVer> parse_semver(std::string_view text);

std::string to_string(const SemVer& version);

}  // namespace orvane::framework
