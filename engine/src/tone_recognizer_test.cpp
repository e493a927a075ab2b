/*
 * Checks the pitch estimate, the words and the voice features on generated sines, alone, amid
 * faint noise and with a gap between them. The recogniser is driven directly through
 * begin_utterance, feed and end_utterance, without a splitter or Transcriber, so word times count
 * from the first sample fed. Voice features are pushed the same audio separately.
 */
#include "tone_recognizer.h"

#include <gtest/gtest.h>

#include <random>

#include "fixtures.h"

namespace vantor {
namespace {

std::vector<float> tone(double seconds, double hz) { return testing::sine(seconds, hz); }

TEST(TonePitch, ZeroCrossingsGiveTheFrequency) {
  for (double hz : {250.0, 450.0, 1150.0, 1750.0}) EXPECT_NEAR(estimate_pitch_hz(tone(0.2, hz)), hz, 10.0);
}

// What a microphone gives around a tone: one step of 16-bit audio either way
// at random, the tone starting and ending inside a 10 ms frame.
std::vector<float> tone_in_quiet_noise(double hz) {
  // The fixed seed gives the same noise on each run, so a failure can be repeated.
  std::mt19937 random(7);
  const auto noise = [&](std::size_t n) {
    std::vector<float> v(n);
    for (float& s : v) s = static_cast<float>(static_cast<int>(random() % 3) - 1) / 32768.0f;
    return v;
  };
  // The 75 extra samples shift the tone off the frame grid, and the 85 after it fill its last
  // frame up to 160.
  auto audio = noise(1600 + 75);
  const auto t = tone(0.6, hz);
  audio.insert(audio.end(), t.begin(), t.end());
  const auto after = noise(85 + 1600);
  audio.insert(audio.end(), after.begin(), after.end());
  return audio;
}

TEST(TonePitch, QuietNoiseAroundATonePicksItsWord) {
  for (const auto& [hz, word] : {std::pair{250.0, "alpha"}, std::pair{550.0, "delta"}, std::pair{1150.0, "bravo"}}) {
    const auto audio = tone_in_quiet_noise(hz);
    // Leaves the tone with only 75 quiet samples before it and 85 after, about what the recogniser
    // measures as one run.
    EXPECT_NEAR(estimate_pitch_hz({audio.data() + 1600, audio.size() - 3200}), hz, 10.0) << hz;
    auto r = make_tone_recognizer(Script::latin);
    r->begin_utterance();
    r->feed(audio);
    const auto words = r->end_utterance();
    ASSERT_EQ(words.size(), 1u) << hz;
    EXPECT_EQ(words[0].text, word) << hz;
  }
}

struct ToneCase {
  Script script;
  double hz;
  const char* word;
  float voice;  // the voice band its frames carry
};

// GoogleTest finds this by name and shows the word in failure messages instead of the raw bytes of
// the struct.
void PrintTo(const ToneCase& c, std::ostream* os) { *os << c.word; }

class ToneWords : public ::testing::TestWithParam<ToneCase> {};

TEST_P(ToneWords, PitchPicksTheWordAndTheVoice) {
  const ToneCase c = GetParam();
  auto r = make_tone_recognizer(c.script);
  r->begin_utterance();
  const auto audio = tone(0.3, c.hz);
  r->feed(audio);
  const auto words = r->end_utterance();
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].text, c.word);
  EXPECT_EQ(words[0].speaker, 0);  // speakers come from the voice, not the recogniser
  // The ends of a word lie on frame borders, so the tolerance is just over one 10 ms frame.
  EXPECT_NEAR(words[0].end - words[0].start, 0.3, 0.011);

  auto voice = r->voice_features();
  VoiceFrames frames;
  voice->push(audio, frames);
  ASSERT_EQ(frames.size(), 30u);
  ASSERT_EQ(frames.dims, 1);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames.voiced[i], 1) << i;
    EXPECT_EQ(*frames.at(i), c.voice) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Bands, ToneWords,
                         ::testing::Values(ToneCase{Script::latin, 250, "alpha", 0},
                                           ToneCase{Script::latin, 550, "delta", 0},
                                           ToneCase{Script::latin, 950, "hotel", 0},
                                           ToneCase{Script::latin, 1150, "bravo", 1},
                                           ToneCase{Script::chinese, 350, "\xE5\xA5\xBD", 0},
                                           ToneCase{Script::japanese, 450, "\xE3\x81\x86", 0}),
                         [](const auto& info) {
                           // Test names must be unique and may not hold the Chinese or Japanese
                           // words, so they are built from the script's number and the pitch.
                           return "script" + std::to_string(static_cast<int>(info.param.script)) + "_" +
                                  std::to_string(static_cast<int>(info.param.hz)) + "Hz";
                         });

TEST(ToneRecognizer, GapsSplitWordsAndSilenceIsNoVoice) {
  auto r = make_tone_recognizer(Script::latin);
  r->begin_utterance();
  auto a = tone(0.2, 250), gap = std::vector<float>(1600, 0.0f), b = tone(0.2, 1250);
  r->feed(a);
  r->feed(gap);
  // The gap is 10 frames, more than the 3 that close a word, so the first word is complete before
  // the second tone arrives.
  EXPECT_EQ(r->partial().size(), 1u);
  r->feed(b);
  const auto words = r->end_utterance();
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[1].text, "charlie");
  // 0.2 s of tone and 0.1 s of gap come before it: the silence still counts in the word times.
  EXPECT_NEAR(words[1].start, 0.3, 0.011);

  auto voice = r->voice_features();
  VoiceFrames frames;
  voice->push(gap, frames);
  // Silence gives frames as well, marked as unvoiced: 1600 samples are 10 frames.
  ASSERT_EQ(frames.size(), 10u);
  for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames.voiced[i], 0) << i;
}

}  // namespace
}  // namespace vantor
