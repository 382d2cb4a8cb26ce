/*
 * Checks how JSON text from the speech service becomes a ServiceMessage and how
 * apply_service_message acts on it. Parsing yields a TurnMessage, an ErrorMessage or an
 * IgnoredMessage. Applying a turn edits the shared turn list and rewrites the transcript file, but
 * only for the recording number that owns the turns; applying an error writes a line to stderr.
 * The fixture deletes the transcript before each apply, so the file existing afterwards proves
 * that a rewrite happened.
 */
#include "service_reader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "temp_folder.h"

namespace tallyrec {
namespace {

TEST(ServiceReader, ParsesServiceMessages) {
  struct Case {
    const char* text;
    ServiceMessage expected;
  };
  // Transcripts are trimmed of Unicode white space, including no-break, ideographic and paragraph
  // separators, while labels are kept as given. A missing, null or non-string label becomes "A", a
  // non-string transcript becomes empty, and a non-boolean end_of_turn becomes false. Type
  // matching is case-sensitive, and anything that is not a well-formed JSON object typed Turn or
  // Error is ignored.
  const Case cases[] = {
      {R"({"type":"Turn","speaker_label":"B","transcript":"  dois termos  ","end_of_turn":false})",
       TurnMessage{"B", "dois termos", false}},
      {R"({"type":"Turn","speaker_label":"B","transcript":"","end_of_turn":true})", TurnMessage{"B", "", true}},
      {R"({"type":"Turn","transcript":"\u00a0\u3000ola\u2029 ","end_of_turn":true})", TurnMessage{"A", "ola", true}},
      {R"({"type":"Turn","speaker_label":null,"transcript":"x"})", TurnMessage{"A", "x", false}},
      {R"({"type":"Turn","speaker_label":"","transcript":"x"})", TurnMessage{"", "x", false}},
      {R"({"type":"Turn","speaker_label":" C ","transcript":"x"})", TurnMessage{" C ", "x", false}},
      {R"({"type":"Turn","speaker_label":7,"transcript":["x"],"end_of_turn":"true"})", TurnMessage{"A", "", false}},
      {R"({"type":"Turn","end_of_turn":1})", TurnMessage{"A", "", false}},
      {R"({"type":"Error","error":"Sessao expirou"})", ErrorMessage{"Sessao expirou"}},
      {R"({"type":"Error"})", ErrorMessage{""}},
      {R"({"type":"Error","error":{"code":1}})", ErrorMessage{""}},
      {R"({"type":"turn","transcript":"x"})", IgnoredMessage{}},
      {R"({"type":"TURN","transcript":"x"})", IgnoredMessage{}},
      {R"({"type":"Begin","id":"1"})", IgnoredMessage{}},
      {R"({"type":1,"transcript":"x"})", IgnoredMessage{}},
      {R"({"transcript":"x"})", IgnoredMessage{}},
      {R"([{"type":"Turn","transcript":"x"}])", IgnoredMessage{}},
      {R"("Turn")", IgnoredMessage{}},
      {"nao e json", IgnoredMessage{}},
      {R"({"type":"Turn","transcript":"x")", IgnoredMessage{}},
      {R"({"type":"Turn","transcript":"\ud800"})", IgnoredMessage{}},  // a lone surrogate is not JSON text
  };
  for (const Case& c : cases) EXPECT_EQ(parse_service_message(c.text), c.expected) << c.text;
}

class ApplyServiceMessage : public ::testing::Test {
 protected:
  // Applies `message`, received on the connection of recording `number` (the list holds the
  // turns of recording 0); true when the transcript file was rewritten.
  bool apply(const ServiceMessage& message, std::uint64_t number = 0) {
    std::filesystem::remove(state_->transcript_path);
    apply_service_message(message, *state_, number);
    return std::filesystem::exists(state_->transcript_path);
  }
  void set_turns(TurnList turns) {
    state_->segments.with([&](TurnList& list) { list = std::move(turns); });
  }
  TurnList turns() {
    // Returns a copy taken inside with, so the caller holds no reference into the shared list.
    return state_->segments.with([](const TurnList& list) { return list; });
  }

  test_support::TempFolder folder_;
  std::shared_ptr<SharedState> state_ = make_shared_state(folder_.path());
};

TEST_F(ApplyServiceMessage, EveryTurnChangesTheListAsItSaysThenRewritesTheFile) {
  struct Case {
    TurnMessage turn;
    TurnList before;
    TurnList after;
  };
  // Traced cases: a turn is added to an empty list; an empty final B turn drops B's non-final "b"
  // and keeps the rest; an empty non-final turn changes nothing; a final A turn after A's final
  // "a" is joined to it with a space.
  const Case cases[] = {
      {{"B", "dois termos", false}, {}, {{"B", "dois termos", false}}},
      {{"B", "", true}, {{"A", "a", true}, {"B", "b", false}, {"B", "c", true}}, {{"A", "a", true}, {"B", "c", true}}},
      {{"B", "", false}, {{"B", "b", false}}, {{"B", "b", false}}},
      {{"A", "fim", true}, {{"A", "a", true}}, {{"A", "a fim", true}}},
  };
  for (const Case& c : cases) {
    set_turns(c.before);
    // Every Turn rewrites the file, even the one that leaves the list unchanged.
    EXPECT_TRUE(apply(c.turn)) << c.turn.speaker << "/" << c.turn.text;
    EXPECT_EQ(turns(), c.after) << c.turn.speaker << "/" << c.turn.text;
  }
}

// A connection whose recording has not begun (or has been followed by one that has) leaves
// the list and the file to the recording that holds them.
TEST_F(ApplyServiceMessage, TurnsOfAnotherRecordingChangeNothing) {
  set_turns({{"A", "ate logo", true}});
  // Number 1 does not own the list, which belongs to 0.
  EXPECT_FALSE(apply(TurnMessage{"A", "ate logo", true}, 1));
  EXPECT_EQ(turns(), (TurnList{{"A", "ate logo", true}}));
}

TEST_F(ApplyServiceMessage, ErrorsAreLoggedAndOtherMessagesIgnoredWithoutRewrite) {
  set_turns({{"A", "a", false}});
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(apply(ErrorMessage{"Sessao expirou"}));
  EXPECT_FALSE(apply(ErrorMessage{""}));
  EXPECT_FALSE(apply(IgnoredMessage{}));
  // Each error, even an empty one, gives its own "[assemblyai] " line; the ignored message prints
  // nothing.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[assemblyai] Sessao expirou\n[assemblyai] \n");
  EXPECT_EQ(turns(), (TurnList{{"A", "a", false}}));
}

}  // namespace
}  // namespace tallyrec
