// What the recorder does with each text message of the speech service. A "Turn" updates the
// turn list and rewrites the transcript file; an "Error" becomes one "[assemblyai] " line on
// standard error; anything else (not JSON, not an object, no known string "type") is ignored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "shared_state.h"

namespace tallyrec {

inline constexpr const char* DEFAULT_SPEAKER = "A";

struct TurnMessage {
  std::string speaker;  // as sent; DEFAULT_SPEAKER when missing or not a string
  std::string text;     // trimmed of Unicode white space at both ends
  bool end_of_turn = false;  // true only for the JSON value true

  bool operator==(const TurnMessage&) const = default;
};

struct ErrorMessage {
  std::string error;  // as sent; empty when missing or not a string

  bool operator==(const ErrorMessage&) const = default;
};

using IgnoredMessage = std::monostate;
using ServiceMessage = std::variant<IgnoredMessage, TurnMessage, ErrorMessage>;

ServiceMessage parse_service_message(std::string_view text);

// A Turn with text goes to apply_turn, an empty Turn that ends the turn to
// drop_interim_segments, then the transcript file is rewritten (for every Turn). A Turn counts
// only while the list holds the turns of `recording_number`'s recording: the connection of a
// recording that has not begun yet, or whose list a newer one has taken over, changes nothing.
void apply_service_message(const ServiceMessage& message, SharedState& state, std::uint64_t recording_number);

}  // namespace tallyrec
