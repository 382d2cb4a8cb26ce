/*
 * Parses each text message of the speech service with nlohmann::json into a ServiceMessage and
 * applies it. A Turn message changes the turn list inside segments.with only when its recording
 * owns the list. An Error message is logged, and every other message is dropped. The transcript
 * file is rewritten after the lock is released.
 */
#include "service_reader.h"

#include <nlohmann/json.hpp>

#include "base/unicode_text.h"
#include "log.h"
#include "transcript_file.h"
#include "turn_list.h"

namespace tallyrec {
namespace {

using nlohmann::json;

// The string at `key`, or nothing when the key is missing or holds another kind of value.
const std::string* string_field(const json& object, const char* key) {
  auto it = object.find(key);
  // The pointer refers into `object` and is valid only while that object lives.
  return it != object.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

TurnMessage parse_turn(const json& object) {
  const std::string* speaker = string_field(object, "speaker_label");
  const std::string* transcript = string_field(object, "transcript");
  auto end_of_turn = object.find("end_of_turn");
  // A non-string speaker_label falls back to DEFAULT_SPEAKER; an end_of_turn given as the string
  // "true" gives false.
  return TurnMessage{
      speaker ? *speaker : DEFAULT_SPEAKER,
      transcript ? std::string(trim_white_space(*transcript)) : std::string(),
      end_of_turn != object.end() && end_of_turn->is_boolean() && end_of_turn->get<bool>(),
  };
}

void apply_turn_message(const TurnMessage& turn, SharedState& state, std::uint64_t recording_number) {
  const bool owned = state.segments.with([&](TurnList& list) {
    // When another recording owns the list, or none has taken it over yet, both the list and the
    // file are left alone.
    if (state.turns_owner != recording_number) return false;
    if (!turn.text.empty()) {
      apply_turn(list, turn.speaker, turn.text, turn.end_of_turn);
    } else if (turn.end_of_turn) {
      drop_interim_segments(list, turn.speaker);
    }
    return true;
  });
  if (owned) save_live_transcript(state);
}

}  // namespace

ServiceMessage parse_service_message(std::string_view text) {
  // JSON strings come out of the parser as valid UTF-8, which the trim relies on.
  const json value = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!value.is_object()) return IgnoredMessage{};
  const std::string* type = string_field(value, "type");
  if (!type) return IgnoredMessage{};
  if (*type == "Turn") return parse_turn(value);
  if (*type == "Error") {
    const std::string* error = string_field(value, "error");
    return ErrorMessage{error ? *error : std::string()};
  }
  return IgnoredMessage{};
}

void apply_service_message(const ServiceMessage& message, SharedState& state, std::uint64_t recording_number) {
  if (const auto* turn = std::get_if<TurnMessage>(&message)) {
    apply_turn_message(*turn, state, recording_number);
  } else if (const auto* error = std::get_if<ErrorMessage>(&message)) {
    // log_error escapes control characters, so the service's text cannot split or forge a console
    // line.
    log_error("[assemblyai] " + error->error);
  }
}

}  // namespace tallyrec
