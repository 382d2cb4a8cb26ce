/*
 * Table-driven tests of how apply_turn, drop_interim_segments and merge_final_turns reshape a
 * TurnList of transcript segments. Each row starts from a list, runs one call on a copy and
 * compares the whole list with the expected one. Two more tests call merge_final_turns directly.
 */
#include "turn_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace tallyrec {

// Lets googletest print a segment in failure messages as speaker, colon, text and its open or
// final state.
void PrintTo(const TranscriptSegment& segment, std::ostream* out) {
  *out << segment.speaker << ':' << segment.text << (segment.final ? " (final)" : " (open)");
}

namespace {

TranscriptSegment open(const char* speaker, const char* text) { return {speaker, text, false}; }
TranscriptSegment fin(const char* speaker, const char* text) { return {speaker, text, true}; }

struct TurnCase {
  const char* name;
  TurnList before;
  // One apply_turn or drop_interim_segments call, built by turn or drop below.
  std::function<void(TurnList&)> call;
  TurnList after;
};

auto turn(const char* speaker, const char* text, bool end_of_turn) {
  // Captures the pointers by value; the rows pass string literals, which outlive the table.
  return [=](TurnList& list) { apply_turn(list, speaker, text, end_of_turn); };
}
auto drop(const char* speaker) {
  return [=](TurnList& list) { drop_interim_segments(list, speaker); };
}

// Read in order, the rows show the rules. A speaker's open segment is replaced in place, and a
// finished turn merges same-speaker finals that touch. An open segment between them keeps them
// apart. Drop removes only open segments and merges nothing. Speakers are compared with letter
// case.
const TurnCase kCases[] = {
    {"first open turn", {}, turn("A", "um", false), {open("A", "um")}},
    {"open turn text replaced", {open("A", "um")}, turn("A", "um dois", false), {open("A", "um dois")}},
    {"open turn finished", {open("A", "um dois")}, turn("A", "um dois três", true), {fin("A", "um dois três")}},
    {"final appended then merged", {fin("A", "um")}, turn("A", "dois", true), {fin("A", "um dois")}},
    {"other speaker opens", {fin("A", "um")}, turn("B", "oi", false), {fin("A", "um"), open("B", "oi")}},
    {"open segment keeps finals apart",
     {fin("A", "um"), open("B", "oi")},
     turn("A", "dois", true),
     {fin("A", "um"), open("B", "oi"), fin("A", "dois")}},
    {"drop leaves neighbours unmerged",
     {fin("A", "um"), open("B", "oi"), fin("A", "dois")},
     drop("B"),
     {fin("A", "um"), fin("A", "dois")}},
    {"next finished turn merges neighbours",
     {fin("A", "um"), fin("A", "dois")},
     turn("C", "três", true),
     {fin("A", "um dois"), fin("C", "três")}},
    {"finished in place joins the final before it",
     {fin("A", "x"), open("A", "y"), open("B", "z")},
     turn("A", "y2", true),
     {fin("A", "x y2"), open("B", "z")}},
    {"finished turn stays in its place",
     {open("A", "x"), open("B", "y")},
     turn("B", "y2", true),
     {open("A", "x"), fin("B", "y2")}},
    {"speakers differ in letter case", {open("A", "x")}, turn("a", "t", false), {open("A", "x"), open("a", "t")}},
    {"drop keeps final segments", {fin("A", "x")}, drop("A"), {fin("A", "x")}},
    {"drop on empty list", {}, drop("A"), {}},
    {"same text again", {open("A", "x")}, turn("A", "x", false), {open("A", "x")}},
};

TEST(TurnList, EveryRowOfTheTable) {
  for (const TurnCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // The row is copied so each run starts from its own before list and kCases stays unchanged.
    TurnList list = c.before;
    c.call(list);
    EXPECT_EQ(list, c.after);
  }
}

TEST(TurnList, MergeTrimsUnicodeWhiteSpace) {
  // Texts that end or start with white space outside ASCII (no-break space, em space,
  // ideographic space) lose it at the ends of the joined paragraph, not in the middle.
  TurnList list = {fin("A", "\u2003um"), fin("A", "dois"), fin("A", "três\u00a0\u3000")};
  merge_final_turns(list);
  EXPECT_EQ(list, (TurnList{fin("A", "um dois três")}));
}

TEST(TurnList, MergeJoinsLongRunsAndKeepsOtherSpeakersApart) {
  // Three A, two B, one A: only adjacent runs of one speaker join, so the last A stays on its own.
  TurnList list = {fin("A", "1"), fin("A", "2"), fin("A", "3"), fin("B", "4"), fin("B", "5"), fin("A", "6")};
  merge_final_turns(list);
  EXPECT_EQ(list, (TurnList{fin("A", "1 2 3"), fin("B", "4 5"), fin("A", "6")}));
}

}  // namespace
}  // namespace tallyrec
