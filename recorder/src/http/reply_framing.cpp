/*
 * Chooses how a reply body is framed, from the request's version, its TE values and the body size.
 * framing_asked splits each TE value at commas, and parse_coding reads each element's coding and
 * its q weight. choose_framing takes the framing named with the highest weight, and otherwise
 * decides by the size threshold.
 */
#include "http/reply_framing.h"

#include <optional>

#include "base/ascii_case.h"

namespace tallyrec {
namespace {

std::string_view trim_ows(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  // An input of only spaces and tabs gives an empty view.
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A weight ("0", "0.5", "1.000") in thousandths; nothing when it is not a weight.
std::optional<int> parse_weight(std::string_view text) {
  if (text.empty() || (text[0] != '0' && text[0] != '1')) return std::nullopt;
  int thousandths = (text[0] - '0') * 1000;
  if (text.size() == 1) return thousandths;
  // After the first digit only a dot and up to three decimals are accepted, so "0.1234" is not a
  // weight.
  if (text[1] != '.' || text.size() > 5) return std::nullopt;
  int scale = 100;
  for (char digit : text.substr(2)) {
    if (digit < '0' || digit > '9') return std::nullopt;
    thousandths += (digit - '0') * scale;
    scale /= 10;
  }
  // For example, "0.25" gives 200 + 50 = 250, while "1.5" gives 1500 and is rejected.
  if (thousandths > 1000) return std::nullopt;
  return thousandths;
}

// One list element, "coding;param=value;…": its coding and weight (1 without a "q").
struct Coding {
  std::string_view name;
  int weight = 1000;
};

Coding parse_coding(std::string_view element) {
  Coding coding;
  std::size_t semicolon = element.find(';');
  coding.name = trim_ows(element.substr(0, semicolon));
  while (semicolon != std::string_view::npos) {
    element.remove_prefix(semicolon + 1);
    semicolon = element.find(';');
    const std::string_view param = trim_ows(element.substr(0, semicolon));
    const std::size_t equals = param.find('=');
    if (equals == std::string_view::npos || !equals_ignoring_ascii_case(trim_ows(param.substr(0, equals)), "q")) continue;
    // A q that does not parse counts as 0, and a later q overrides an earlier one.
    coding.weight = parse_weight(trim_ows(param.substr(equals + 1))).value_or(0);
  }
  return coding;
}

// The framing that the TE values ask for, when one of them names a framing with a weight.
std::optional<Framing> framing_asked(std::span<const std::string_view> te_values) {
  std::optional<Framing> best;
  int best_weight = 0;
  for (std::string_view value : te_values) {
    while (!value.empty()) {
      const std::size_t comma = value.find(',');
      const Coding coding = parse_coding(value.substr(0, comma));
      value = comma == std::string_view::npos ? std::string_view{} : value.substr(comma + 1);
      std::optional<Framing> framing;
      if (equals_ignoring_ascii_case(coding.name, "chunked")) framing = Framing::chunked;
      if (equals_ignoring_ascii_case(coding.name, "identity")) framing = Framing::content_length;
      // The strict comparison keeps the first of equal weights, and a weight of 0 never beats the
      // starting 0.
      if (framing && coding.weight > best_weight) {
        best = framing;
        best_weight = coding.weight;
      }
    }
  }
  return best;
}

}  // namespace

Framing choose_framing(unsigned version, std::span<const std::string_view> te_values, std::size_t body_size) {
  if (version < 11) return Framing::content_length;
  if (auto asked = framing_asked(te_values)) return *asked;
  // Reached when no TE element names a framing with positive weight: a body of 32768 bytes goes
  // chunked, and one of 32767 gets Content-Length.
  return body_size >= CHUNKED_FROM_BYTES ? Framing::chunked : Framing::content_length;
}

}  // namespace tallyrec
