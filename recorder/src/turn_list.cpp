/*
 * Keeps the ordered list of transcript turns. apply_turn finds the speaker's one open turn and
 * replaces its text, or appends a new turn when there is none. A turn that finishes is then folded
 * into the same speaker's final turn right before it by merge_final_turns.
 */
#include "turn_list.h"

#include <algorithm>

#include "base/unicode_text.h"

namespace tallyrec {
namespace {

bool is_open_turn_of(const TranscriptSegment& segment, const std::string& speaker) {
  return !segment.final && segment.speaker == speaker;
}

}  // namespace

void apply_turn(TurnList& list, const std::string& speaker, const std::string& text, bool end_of_turn) {
  auto open = std::find_if(list.begin(), list.end(),
                           [&](const TranscriptSegment& segment) { return is_open_turn_of(segment, speaker); });
  if (open == list.end()) {
    list.push_back({speaker, text, end_of_turn});
  } else {
    open->text = text;
    open->final = end_of_turn;
  }
  // An open turn never joins anything, so the merge runs only when this call finished a turn.
  if (end_of_turn) merge_final_turns(list);
}

void drop_interim_segments(TurnList& list, const std::string& speaker) {
  std::erase_if(list, [&](const TranscriptSegment& segment) { return is_open_turn_of(segment, speaker); });
}

void merge_final_turns(TurnList& list) {
  TurnList merged;
  merged.reserve(list.size());
  for (TranscriptSegment& segment : list) {
    // Example: neighbouring finals A:"hi" and A:"there" become A:"hi there". An open A turn or a B
    // turn between them keeps them apart.
    if (segment.final && !merged.empty() && merged.back().final && merged.back().speaker == segment.speaker) {
      std::string joined = merged.back().text + ' ' + segment.text;
      merged.back().text = std::string(trim_white_space(joined));
    } else {
      merged.push_back(std::move(segment));
    }
  }
  list = std::move(merged);
}

}  // namespace tallyrec
