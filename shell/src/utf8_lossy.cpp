#include "utf8_lossy.h"

#include <cstddef>

namespace orvane {
namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// The range a sequence's second byte must lie in, given its lead byte; later bytes are
// 0x80..0xBF. Excludes overlong forms, surrogates and code points beyond U+10FFFF.
struct LeadRule {
  std::size_t length;  // 0: not a lead byte
  unsigned char second_low, second_high;
};

LeadRule lead_rule(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  return {0, 0, 0};
}

// How many bytes from `at` form a well-formed prefix of the sequence that starts there
// (the whole sequence when it is complete), given a lead byte of `rule`.
std::size_t valid_prefix(std::string_view bytes, std::size_t at, const LeadRule& rule) {
  std::size_t taken = 1;
  while (taken < rule.length && at + taken < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[at + taken]);
    const bool fits = taken == 1 ? byte >= rule.second_low && byte <= rule.second_high
                                 : byte >= 0x80 && byte <= 0xBF;
    if (!fits) break;
    ++taken;
  }
  return taken;
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80) {
      text += static_cast<char>(lead);
      ++at;
      continue;
    }
    const LeadRule rule = lead_rule(lead);
    const std::size_t taken = rule.length == 0 ? 1 : valid_prefix(bytes, at, rule);
    if (taken == rule.length) {
      text.append(bytes.substr(at, taken));
    } else {
      text += REPLACEMENT;
    }
    at += taken;
  }
  return text;
}

}  // namespace orvane
