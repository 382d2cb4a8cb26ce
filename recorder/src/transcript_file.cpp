#include "transcript_file.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <chrono>
#include <string_view>

#include <nlohmann/json.hpp>

#include "data_folder.h"

namespace tallyrec {
namespace {

// Seconds since 1970 with the nanoseconds as fraction; 0.0 when the clock reads earlier.
double wall_clock_seconds() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  if (since_epoch.count() < 0) return 0.0;
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - whole);
  return static_cast<double>(whole.count()) + static_cast<double>(nanos.count()) / 1e9;
}

// The shortest text that reads back as `value`, in plain decimal notation with a decimal
// point. The JSON library switches to exponent notation below 1e-4 and from 1e15 on, so the
// number is formatted here.
std::string plain_decimal(double value) {
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string text(buffer, result.ptr);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

// The first position from `pos` on, in steps of eight bytes, whose word may hold a byte that
// needs escaping (below 0x20, '"' or '\\'); the caller then looks at single bytes.
std::size_t skip_plain_words(std::string_view text, std::size_t pos) {
  constexpr std::uint64_t ONES = 0x0101010101010101ULL;
  constexpr std::uint64_t HIGHS = 0x8080808080808080ULL;
  const auto has_zero_byte = [](std::uint64_t v) { return ((v - ONES) & ~v & HIGHS) != 0; };
  while (pos + 8 <= text.size()) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + pos, 8);
    const bool control = ((word - ONES * 0x20) & ~word & HIGHS) != 0;
    if (control || has_zero_byte(word ^ (ONES * '"')) || has_zero_byte(word ^ (ONES * '\\'))) break;
    pos += 8;
  }
  return pos;
}

// A JSON string: quotation mark, backslash and control characters escaped (\b \t \n \f \r,
// others as \u00xx), every other byte unchanged UTF-8 ("/" and 127 included).
void append_json_string(std::string& out, std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  out += '"';
  std::size_t plain_from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    i = skip_plain_words(text, i);
    if (i == text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, plain_from, i - plain_from);
    plain_from = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out += HEX[c >> 4];
        out += HEX[c & 0xF];
    }
  }
  out.append(text, plain_from);
  out += '"';
}

// Room for the whole file, so that the text is built without regrowing.
std::size_t estimated_size(const TurnList& turns) {
  std::size_t size = 96;
  for (const TranscriptSegment& segment : turns) size += segment.speaker.size() + segment.text.size() + 48;
  return size;
}

}  // namespace

std::string render_live_transcript(bool recording, const TurnList& turns, double updated,
                                   const std::optional<std::string>& failure) {
  std::string text;
  text.reserve(estimated_size(turns) + (failure ? failure->size() + 12 : 0));
  text += '{';
  if (failure) {
    text += "\"error\":";
    append_json_string(text, *failure);
    text += ',';
  }
  text += recording ? "\"recording\":true,\"turns\":[" : "\"recording\":false,\"turns\":[";
  for (std::size_t i = 0; i < turns.size(); ++i) {
    const TranscriptSegment& segment = turns[i];
    if (i > 0) text += ',';
    text += segment.final ? "{\"final\":true,\"speaker\":" : "{\"final\":false,\"speaker\":";
    append_json_string(text, segment.speaker);
    text += ",\"text\":";
    append_json_string(text, segment.text);
    text += '}';
  }
  text += "],\"updated\":";
  text += plain_decimal(updated);
  text += '}';
  return text;
}

void save_live_transcript(SharedState& state) {
  state.segments.with([&](const TurnList& turns) {
    const std::string bytes =
        render_live_transcript(state.recording.load(), turns, wall_clock_seconds(), state.failure);
    state.transcript_behind = !replace_data_file(state.transcript_path, bytes).has_value();
  });
}

void save_live_transcript_if_behind(SharedState& state) {
  if (state.segments.with([&state](const TurnList&) { return state.transcript_behind; })) save_live_transcript(state);
}

TurnList parse_live_transcript_turns(std::string_view content) {
  const nlohmann::json file = nlohmann::json::parse(content, nullptr, /*allow_exceptions=*/false);
  TurnList turns;
  if (!file.is_object() || !file.contains("turns") || !file["turns"].is_array()) return turns;
  for (const nlohmann::json& turn : file["turns"]) {
    if (!turn.is_object()) continue;
    const auto speaker = turn.find("speaker");
    const auto text = turn.find("text");
    const auto final = turn.find("final");
    if (speaker == turn.end() || !speaker->is_string() || text == turn.end() || !text->is_string() ||
        final == turn.end() || !final->is_boolean()) {
      continue;
    }
    turns.push_back({speaker->get<std::string>(), text->get<std::string>(), final->get<bool>()});
  }
  return turns;
}

void load_live_transcript(SharedState& state) {
  const auto content = read_data_file(state.transcript_path);
  TurnList turns = content ? parse_live_transcript_turns(content->bytes) : TurnList();
  state.segments.with([&turns](TurnList& list) { list = std::move(turns); });
}

}  // namespace tallyrec
