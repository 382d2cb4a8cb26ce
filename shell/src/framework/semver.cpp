/*
 * Parses and prints semantic versions. parse_semver cuts off the build part after the first '+',
 * then the pre-release part after the first '-' of what remains, then requires exactly three
 * dot-separated numbers. valid_identifiers checks the two optional parts, parse_number checks each
 * number, and to_string writes the parts back in the same order.
 */
#include "framework/semver.h"

#include <algorithm>
#include <charconv>

namespace orvane::framework {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view text) { return std::all_of(text.begin(), text.end(), is_digit); }

bool parse_number(std::string_view text, uint64_t& value) {
  // Leading zeros are refused but a lone "0" is allowed; from_chars reports overflow, so a number
  // past the uint64 maximum is rejected.
  if (text.empty() || !all_digits(text) || (text.size() > 1 && text[0] == '0')) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Dot-separated, non-empty identifiers of [0-9A-Za-z-]; numeric ones without a leading zero
// when `numbers_strict` (pre-release identifiers).
bool valid_identifiers(std::string_view text, bool numbers_strict) {
  size_t start = 0;
  while (true) {
    // find gives npos after the last dot, and min turns that into the text's end, so the last part
    // is read like the others.
    size_t end = std::min(text.find('.', start), text.size());
    std::string_view part = text.substr(start, end - start);
    // An empty part rejects a leading, trailing or doubled dot, and also an empty text.
    if (part.empty()) return false;
    bool allowed = std::all_of(part.begin(), part.end(), [](char c) {
      return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
    if (!allowed) return false;
    // In a pre-release, "01" fails, while "0" and "alpha01" pass because only all-digit parts are
    // checked for a leading zero.
    if (numbers_strict && all_digits(part) && part.size() > 1 && part[0] == '0') return false;
    if (end == text.size()) return true;
    start = end + 1;
  }
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
  auto bad = [&] { return fail("invalid semantic version: \"" + std::string(text) + "\""); };
  SemVer version;
  std::string_view core = text;
  // The '+' is split off first because a build part may hold '-': in "1.0.0+build-5" that hyphen
  // must not start a pre-release.
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    version.build = core.substr(plus + 1);
    if (!valid_identifiers(version.build, false)) return bad();
    core = core.substr(0, plus);
  }
  // Only the first '-' counts, so later hyphens stay inside: "1.0.0-rc-1" has the pre-release
  // "rc-1".
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    version.pre_release = core.substr(dash + 1);
    if (!valid_identifiers(version.pre_release, true)) return bad();
    core = core.substr(0, dash);
  }
  auto first = core.find('.');
  auto second = first == std::string_view::npos ? first : core.find('.', first + 1);
  if (second == std::string_view::npos) return bad();
  if (!parse_number(core.substr(0, first), version.major) ||
      !parse_number(core.substr(first + 1, second - first - 1), version.minor) ||
      !parse_number(core.substr(second + 1), version.patch))
    return bad();
  return version;
}

std::string to_string(const SemVer& version) {
  std::string out = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                    std::to_string(version.patch);
  // Empty parts are left out, so parsing "1.2.3" and printing it gives "1.2.3" again.
  if (!version.pre_release.empty()) out += "-" + version.pre_release;
  if (!version.build.empty()) out += "+" + version.build;
  return out;
}

}  // namespace orvane::framework
