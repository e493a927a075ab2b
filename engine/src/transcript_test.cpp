#include "transcript.h"

#include <gtest/gtest.h>

#include "transcript_json.h"

namespace vantor {
namespace {

TEST(Transcript, SpeakerChangesSplitSegmentsAndPunctuationEndsThem) {
  std::vector<Word> words = {{0.0, 0.3, "alpha", 0}, {0.4, 0.7, "bravo", 0}, {0.8, 1.0, "delta", 1}};
  const auto plain = segments_from_utterance(words, Script::latin, false);
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0].text, "alpha bravo");
  EXPECT_EQ(plain[1].speaker, 1);
  const auto punctuated = segments_from_utterance(words, Script::chinese, true);
  EXPECT_EQ(punctuated[0].words.back().text, "bravo\xE3\x80\x82");
  EXPECT_EQ(punctuated[0].text, "alphabravo\xE3\x80\x82");
}

TEST(Transcript, ScriptFollowsTheLanguage) {
  EXPECT_EQ(script_of_language("zh"), Script::chinese);
  EXPECT_EQ(script_of_language("yue"), Script::chinese);
  EXPECT_EQ(script_of_language("ja"), Script::japanese);
  EXPECT_EQ(script_of_language(""), Script::latin);
  EXPECT_EQ(script_of_language("de"), Script::latin);
}

TEST(TranscriptJson, BatchAndStreamShapes) {
  const auto segs = segments_from_utterance({{0.1234, 0.5, "alpha", 0}}, Script::latin, true);
  EXPECT_EQ(batch_data_json(segs, "en"),
            R"({"language":"en","segments":[{"id":"segment-1","start":0.123,"end":0.5,"text":"alpha.","speaker":0,)"
            R"("words":[{"start":0.123,"end":0.5,"text":"alpha.","speaker":0}]}]})");
  EXPECT_EQ(batch_diarization_json(segs), R"({"speakers":1,"turns":[{"start":0.123,"end":0.5,"speaker":0}]})");
  const StreamView view{segs, segments_from_utterance({{1.0, 1.2, "bravo", 0}}, Script::latin, false), 2};
  EXPECT_EQ(stream_text(view, Script::latin), "alpha. bravo");
  EXPECT_EQ(stream_detail_json(view, Script::latin),
            R"({"confirmed_segments":[{"id":"c2-1","start":0.123,"end":0.5,"speaker":0,"text":"alpha."}],)"
            R"("unconfirmed_segments":[{"id":"u2-1","start":1.0,"end":1.2,"speaker":0,"text":"bravo"}],)"
            R"("confirmed_text":"alpha.","live_text":"alpha. bravo"})");
}

}  // namespace
}  // namespace vantor
