/*
 * Checks the grouping and numbering of segments and the exact JSON texts made from them. Segments
 * come from segments_from_utterance itself, so the JSON cases also depend on its punctuation and
 * joining. The JSON is compared as whole strings, so a change in key order, spacing or rounding
 * fails here.
 */
#include "transcript.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "transcript_json.h"

namespace vantor {
namespace {

TEST(Transcript, SpeakerChangesSplitSegmentsAndPunctuationEndsThem) {
  std::vector<Word> words = {{0.0, 0.3, "alpha", 0}, {0.4, 0.7, "bravo", 0}, {0.8, 1.0, "delta", 1}};
  // The words are passed by value, so this call leaves them intact for the punctuated one below.
  const auto plain = segments_from_utterance(words, Script::latin, false);
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0].text, "alpha bravo");
  EXPECT_EQ(plain[1].speaker, 1);
  const auto punctuated = segments_from_utterance(words, Script::chinese, true);
  EXPECT_EQ(punctuated[0].words.back().text, "bravo\xE3\x80\x82");
  // The segment text must hold the stop too, which shows that punctuation comes before joining;
  // Chinese script also drops the space seen in "alpha bravo".
  EXPECT_EQ(punctuated[0].text, "alphabravo\xE3\x80\x82");
}

TEST(Transcript, SpeakersAreNumberedByWhoSpeaksFirst) {
  // Speaker 0 was a stretch of hum without words; 2 speaks before 1.
  std::vector<Segment> segments;
  for (const auto& [speaker, text] : std::vector<std::pair<int, const char*>>{{2, "good"}, {1, "morning"}, {2, "thanks"}, {3, "bye"}}) {
    // One word per call gives exactly one segment, so the two turns of speaker 2 stay separate and
    // the reuse of a number can be seen.
    auto one = segments_from_utterance({{0.0, 0.5, text, speaker}}, Script::latin, false);
    segments.push_back(one.at(0));
  }
  number_speakers_by_first_word(segments);
  std::vector<int> numbers;
  for (const Segment& s : segments) {
    numbers.push_back(s.speaker);
    // Words and their segment must be renumbered through the same mapping.
    EXPECT_EQ(s.words.at(0).speaker, s.speaker) << s.text;
  }
  EXPECT_EQ(numbers, (std::vector<int>{0, 1, 0, 2}));
  std::vector<Segment> none;
  number_speakers_by_first_word(none);
  EXPECT_TRUE(none.empty());
}

TEST(Transcript, ScriptFollowsTheLanguage) {
  EXPECT_EQ(script_of_language("zh"), Script::chinese);
  EXPECT_EQ(script_of_language("yue"), Script::chinese);
  EXPECT_EQ(script_of_language("ja"), Script::japanese);
  EXPECT_EQ(script_of_language(""), Script::latin);
  // A language with no script of its own in the mapping falls through to Latin.
  EXPECT_EQ(script_of_language("de"), Script::latin);
}

TEST(TranscriptJson, BatchAndStreamShapes) {
  // 0.1234 is chosen to show the rounding to 0.123, in the segment and in its word alike.
  const auto segs = segments_from_utterance({{0.1234, 0.5, "alpha", 0}}, Script::latin, true);
  EXPECT_EQ(batch_data_json(segs, "en"),
            R"({"language":"en","segments":[{"id":"segment-1","start":0.123,"end":0.5,"text":"alpha.","speaker":0,)"
            R"("words":[{"start":0.123,"end":0.5,"text":"alpha.","speaker":0}]}]})");
  EXPECT_EQ(batch_diarization_json(segs), R"({"speakers":1,"turns":[{"start":0.123,"end":0.5,"speaker":0}]})");
  // Two speakers give two segments, which exercises the comma between entries and the ids counting
  // up; whole seconds are written as 1.0, not 1.
  const auto two = segments_from_utterance({{1.0, 1.5, "bravo", 0}, {1.6, 2.0, "delta", 1}}, Script::latin, false);
  EXPECT_EQ(batch_data_json(two, "en"),
            R"({"language":"en","segments":[{"id":"segment-1","start":1.0,"end":1.5,"text":"bravo","speaker":0,)"
            R"("words":[{"start":1.0,"end":1.5,"text":"bravo","speaker":0}]},)"
            R"({"id":"segment-2","start":1.6,"end":2.0,"text":"delta","speaker":1,)"
            R"("words":[{"start":1.6,"end":2.0,"text":"delta","speaker":1}]}]})");
  EXPECT_EQ(batch_diarization_json(two),
            R"({"speakers":2,"turns":[{"start":1.0,"end":1.5,"speaker":0},{"start":1.6,"end":2.0,"speaker":1}]})");
  // Without segments the arrays must still be there, empty, and the speaker count 0.
  EXPECT_EQ(batch_data_json({}, "zh"), R"({"language":"zh","segments":[]})");
  EXPECT_EQ(batch_diarization_json({}), R"({"speakers":0,"turns":[]})");
  // segment_id 2 shows up in both id prefixes, and each list starts again at 1: "c2-1" and "u2-1".
  // Only the confirmed part was punctuated, hence "alpha. bravo".
  const StreamView view{segs, segments_from_utterance({{1.0, 1.2, "bravo", 0}}, Script::latin, false), 2};
  EXPECT_EQ(stream_text(view, Script::latin), "alpha. bravo");
  EXPECT_EQ(stream_detail_json(view, Script::latin),
            R"({"confirmed_segments":[{"id":"c2-1","start":0.123,"end":0.5,"speaker":0,"text":"alpha."}],)"
            R"("unconfirmed_segments":[{"id":"u2-1","start":1.0,"end":1.2,"speaker":0,"text":"bravo"}],)"
            R"("confirmed_text":"alpha.","live_text":"alpha. bravo"})");
}

}  // namespace
}  // namespace vantor
