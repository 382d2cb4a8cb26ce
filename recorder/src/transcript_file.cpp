#include "transcript_file.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <string_view>
#include <unistd.h>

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

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

nlohmann::json segment_to_json(const TranscriptSegment& segment) {
  return {{"final", segment.final}, {"speaker", segment.speaker}, {"text", segment.text}};
}

std::string render_live_transcript(bool recording, const TurnList& turns, double updated) {
  nlohmann::json turn_objects = nlohmann::json::array();
  for (const TranscriptSegment& segment : turns) turn_objects.push_back(segment_to_json(segment));
  const nlohmann::json head = {{"recording", recording}, {"turns", std::move(turn_objects)}};
  // Compact, keys sorted (nlohmann::json keeps objects in key order), UTF-8 unescaped, control
  // characters as \b \t \n \f \r or \u00xx. "updated" sorts last, so it closes the object.
  std::string text = head.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  text.pop_back();
  text += ",\"updated\":";
  text += plain_decimal(updated);
  text += '}';
  return text;
}

void save_live_transcript(SharedState& state) {
  state.segments.with([&](const TurnList& turns) {
    const std::string bytes = render_live_transcript(state.recording.load(), turns, wall_clock_seconds());
    auto file = open_data_file(state.transcript_path, O_WRONLY | O_CREAT | O_TRUNC);
    if (file) write_all(file->get(), bytes);
  });
}

}  // namespace tallyrec
