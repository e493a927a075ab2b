/*
 * Hears a generated tone recording and checks that a pause too short to end an utterance does not
 * restart the recogniser either. A wrapper hands the work to the tone recogniser and counts
 * utterance starts, so the count can be compared with the utterances that come out.
 */
#include "batch_hearing.h"

#include <gtest/gtest.h>

#include "fixtures.h"
#include "tone_recognizer.h"

namespace vantor {
namespace {

// The tone back end, counting the utterances it is asked to hear.
class CountingRecognizer final : public Recognizer {
 public:
  CountingRecognizer() : inner_(make_tone_recognizer(Script::latin)) {}
  void begin_input() override { inner_->begin_input(); }
  void begin_utterance() override {
    ++utterances;
    inner_->begin_utterance();
  }
  void feed(std::span<const float> samples) override { inner_->feed(samples); }
  std::vector<Word> partial() override { return inner_->partial(); }
  std::vector<Word> end_utterance() override { return inner_->end_utterance(); }
  std::string_view name() const override { return "counting tone"; }
  std::unique_ptr<VoiceFeatures> voice_features() const override { return inner_->voice_features(); }
  // Recognisers made from this come from the inner one's maker and never touch the count here.
  RecognizerMaker maker() const override { return inner_->maker(); }

  int utterances = 0;

 private:
  std::unique_ptr<Recognizer> inner_;
};

TEST(BatchHearing, APauseInsideAnUtteranceKeepsTheRecognisersUtteranceWhole) {
  testing::TempDir dir;
  // 250 ms inside the sentence: past a stream's lull, short of the pause
  // that ends an utterance.
  testing::make_tone_wav(dir / "sentence.wav", {{0, 0.5}, {250, 0.6}, {0, 0.25}, {550, 0.6}, {0, 1.0}});
  auto reader = AudioFileReader::open(dir / "sentence.wav");
  ASSERT_TRUE(reader);
  CountingRecognizer recognizer;
  // With one worker the hearing is done by the recogniser passed in, so its count covers the whole
  // file.
  auto heard = hear_recording(std::move(*reader), recognizer, SpeakerSettings{}, 1, std::make_shared<RunControl>(nullptr, nullptr));
  ASSERT_TRUE(heard);
  // The tones run from 0.5 to 1.1 s and from 1.35 to 1.95 s, and the closing second of silence
  // ends the utterance.
  ASSERT_EQ(heard->utterances.size(), 1u);
  EXPECT_EQ(recognizer.utterances, 1);
  ASSERT_EQ(heard->utterances[0].words.size(), 2u);
  EXPECT_EQ(heard->utterances[0].words[0].text, "alpha");
  EXPECT_EQ(heard->utterances[0].words[1].text, "delta");
}

}  // namespace
}  // namespace vantor
