// The live transcript of the current recording: an ordered list of speaker turns. Each
// speaker has at most one open turn, updated in place as the service refines it; a finished
// turn joins the final turn of the same speaker right before it into one paragraph.
// Pure list handling: the caller holds the list's lock.
#pragma once

#include <string>
#include <vector>

namespace tallyrec {

struct TranscriptSegment {
  std::string speaker;  // compared byte for byte
  std::string text;     // trimmed, never empty when stored by apply_turn
  bool final = false;

  bool operator==(const TranscriptSegment&) const = default;
};

using TurnList = std::vector<TranscriptSegment>;

// Applies one "Turn" message that carries text (`text` already trimmed and not empty).
void apply_turn(TurnList& list, const std::string& speaker, const std::string& text, bool end_of_turn);

// Removes every open segment of `speaker`; final ones stay.
void drop_interim_segments(TurnList& list, const std::string& speaker);

// Joins each run of neighbouring final segments of one speaker into one segment, their texts
// separated by one space and trimmed of Unicode white space at both ends.
void merge_final_turns(TurnList& list);

}  // namespace tallyrec
