/*
 * Tests the cutting, clustering and live labelling of voice stretches, and the statistics beneath
 * them, on made-up two-dimensional features instead of audio. A seeded generator draws frames
 * around each voice's means; they go straight into split_by_voice or, through stretch_of, into
 * ready-made stretches for the labelling functions. The generator carries its state along, so
 * adding or reordering draws changes the frames seen later in the same test.
 */
#include "speaker_clustering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>

namespace vantor {
namespace {

// Frames of made-up voices: two features drawn around a voice's own means,
// from a fixed pseudo-random sequence so every run sees the same frames.
class Voices {
 public:
  static constexpr int kDims = 2;
  // Appends `n` frames of the voice with these means; unvoiced ones when `voiced` is false.
  void add(VoiceFrames& frames, int n, float mean0, float mean1, bool voiced = true) {
    frames.dims = kDims;
    for (int i = 0; i < n; ++i) {
      const float x[kDims] = {mean0 + gaussian(), mean1 + gaussian()};
      frames.append(voiced, x);
    }
  }

 private:
  float uniform() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    // The top 24 bits plus one, over 2^24, give a value above 0 and at most 1. Without the plus
    // one a draw could be 0 and its logarithm in gaussian() infinite.
    return static_cast<float>((state_ >> 40) + 1) / static_cast<float>(1ULL << 24);
  }
  // Box-Muller: two uniform draws make one normal draw of mean 0 and variance 1; 6.2831853 is two
  // pi.
  float gaussian() { return std::sqrt(-2 * std::log(uniform())) * std::cos(6.2831853f * uniform()); }
  std::uint64_t state_ = 42;
};

// With a standard deviation of 1 per feature, the means lie about 3.2 (A to B), 3.6 (A to C) and
// 5.4 (B to C) apart, so the voices overlap little.
constexpr float kA[] = {0, 0}, kB[] = {3, 1}, kC[] = {-2, 3};
// Samples per frame: 10 ms at the 16000 samples per second that stretch_of counts with.
constexpr std::uint64_t kFrame = 160;

// A stretch of `seconds` whose voiced frames are all of one voice.
Stretch stretch_of(Voices& v, const float* voice, std::uint64_t& at, double seconds, int voiced_frames) {
  VoiceFrames frames;
  v.add(frames, voiced_frames, voice[0], voice[1]);
  Stretch s;
  s.begin = at;
  // The length is independent of the voiced frames: 3.0 s is 48000 samples, while 150 voiced
  // frames are 1.5 s of voice. Advancing `at` keeps successive stretches in time order.
  s.end = at + static_cast<std::uint64_t>(seconds * 16000);
  at = s.end;
  s.stats = VoiceStats(Voices::kDims);
  for (std::size_t i = 0; i < frames.size(); ++i) s.stats.add(frames.at(i));
  return s;
}

std::vector<int> speakers_of(const std::vector<Stretch>& stretches) {
  std::vector<int> out;
  for (const Stretch& s : stretches) out.push_back(s.speaker);
  return out;
}

std::vector<double> unit_floor() { return {0.01, 0.01}; }

TEST(VoiceChange, AChangeInsideAnUtteranceSplitsItThereAndOneVoiceStaysWhole) {
  Voices v;
  struct Case {
    const char* what;
    std::vector<const float*> voices;  // 150 frames each, one after another
    std::vector<std::uint64_t> cuts;   // where the stretches meet (frames)
  } cases[] = {
      {"one voice", {kA, kA}, {}},
      {"two voices", {kA, kB}, {150}},
      {"three voices", {kA, kB, kC}, {150, 300}},
  };
  for (const Case& c : cases) {
    VoiceFrames frames;
    for (const float* voice : c.voices) v.add(frames, 150, voice[0], voice[1]);
    const auto stretches = split_by_voice(frames, 0, frames.size() * kFrame, unit_floor(), {});
    ASSERT_EQ(stretches.size(), c.cuts.size() + 1) << c.what;
    EXPECT_EQ(stretches.front().begin, 0u) << c.what;
    EXPECT_EQ(stretches.back().end, frames.size() * kFrame) << c.what;
    for (std::size_t i = 0; i < c.cuts.size(); ++i) {
      // Noise may move the cut by a few frames: a change at frame 150 is sample 24000, and 800
      // samples either way pass.
      EXPECT_NEAR(static_cast<double>(stretches[i].end), static_cast<double>(c.cuts[i] * kFrame), 5.0 * kFrame) << c.what;
      EXPECT_EQ(stretches[i].end, stretches[i + 1].begin) << c.what;
    }
  }
}

TEST(VoiceChange, TheCutGoesHalfwayThroughTheUnvoicedGapAndNoStretchIsShort) {
  Voices v;
  VoiceFrames frames;
  v.add(frames, 150, kA[0], kA[1]);
  v.add(frames, 20, 0, 0, false);
  v.add(frames, 150, kB[0], kB[1]);
  const auto stretches = split_by_voice(frames, 0, frames.size() * kFrame, unit_floor(), {});
  ASSERT_EQ(stretches.size(), 2u);
  // The first voice ends at frame 150 and the gap lasts 20 frames, so the cut belongs at 150 + 10
  // = 160.
  EXPECT_EQ(stretches[0].end, 160 * kFrame);
  EXPECT_EQ(stretches[0].stats.count(), 150);
  EXPECT_EQ(stretches[1].stats.count(), 150);

  // A short run of another voice is no stretch of its own: each keeps at
  // least min_change_frames voiced frames.
  VoiceFrames short_change;
  SpeakerSettings settings;
  v.add(short_change, 200, kA[0], kA[1]);
  // Half of the default 60 is 30 voiced frames, too few for a stretch. Where a cut falls, if there
  // is one, is left open.
  v.add(short_change, settings.min_change_frames / 2, kB[0], kB[1]);
  v.add(short_change, 200, kA[0], kA[1]);
  for (const Stretch& s : split_by_voice(short_change, 0, short_change.size() * kFrame, unit_floor(), settings))
    EXPECT_GE(s.stats.count(), settings.min_change_frames);
}

TEST(SpeakerLabels, StretchesOfARecordingAreClusteredAndNumberedByFirstTurn) {
  struct Case {
    const char* what;
    std::vector<const float*> voices;
    int num_speakers;
    std::vector<int> speakers;
  } cases[] = {
      {"two voices taking turns", {kB, kA, kB, kA, kB}, 0, {0, 1, 0, 1, 0}},
      {"three voices", {kA, kB, kC, kA, kC, kB}, 0, {0, 1, 2, 0, 2, 1}},
      {"one voice", {kA, kA, kA}, 0, {0, 0, 0}},
      {"one speaker asked for", {kA, kB, kA, kB}, 1, {0, 0, 0, 0}},
      {"two asked for of three voices", {kA, kB, kC, kA, kB, kC}, 2, {}},
      {"three asked for of two voices", {kA, kB, kA, kB, kA, kB}, 3, {}},
  };
  for (const Case& c : cases) {
    Voices v;
    std::vector<Stretch> stretches;
    std::uint64_t at = 0;
    for (const float* voice : c.voices) stretches.push_back(stretch_of(v, voice, at, 3.0, 150));
    SpeakerSettings settings;
    settings.num_speakers = c.num_speakers;
    label_recording(stretches, unit_floor(), settings);
    const auto got = speakers_of(stretches);
    // An empty list leaves the labels open: with a count that differs from the number of voices,
    // which turns are joined or split depends on the frames drawn.
    if (!c.speakers.empty()) {
      EXPECT_EQ(got, c.speakers) << c.what;
    }
    if (c.num_speakers > 0) {
      EXPECT_EQ(std::set<int>(got.begin(), got.end()).size(), static_cast<std::size_t>(c.num_speakers)) << c.what;
    }
    EXPECT_EQ(got.front(), 0) << c.what;
  }
}

TEST(SpeakerLabels, ShortTurnsGoToANeighbourUnlessTheCountIsFixed) {
  struct Case {
    const char* what;
    bool merge;
    int num_speakers;
    std::vector<int> speakers;
  } cases[] = {
      {"merged", true, 0, {0, 0, 0, 1, 1}},
      {"not merged", false, 0, {0, 1, 0, 2, 2}},
      {"a fixed count keeps a speaker's only turn", true, 3, {0, 1, 0, 2, 2}},
  };
  for (const Case& c : cases) {
    Voices v;
    std::uint64_t at = 0;
    std::vector<Stretch> stretches;
    stretches.push_back(stretch_of(v, kA, at, 3.0, 150));
    stretches.push_back(stretch_of(v, kC, at, 0.3, 10));  // 0.1 s of voice
    stretches.push_back(stretch_of(v, kA, at, 3.0, 150));
    stretches.push_back(stretch_of(v, kB, at, 3.0, 150));
    stretches.push_back(stretch_of(v, kB, at, 3.0, 150));
    SpeakerSettings settings;
    // Ten voiced frames are 0.1 s, under the default short_turn_s of 0.3, so merging gives the
    // second turn to speaker 0. Its own number then disappears and the B turns become 1 instead of
    // 2.
    settings.merge_short_turns = c.merge;
    settings.num_speakers = c.num_speakers;
    label_recording(stretches, unit_floor(), settings);
    EXPECT_EQ(speakers_of(stretches), c.speakers) << c.what;
  }
}

TEST(SpeakerLabels, AStretchWithoutVoiceTakesItsNeighboursSpeaker) {
  Voices v;
  std::uint64_t at = 0;
  std::vector<Stretch> stretches;
  stretches.push_back(stretch_of(v, kA, at, 1.0, 0));  // nothing voiced before the first voice
  stretches.push_back(stretch_of(v, kA, at, 3.0, 150));
  stretches.push_back(stretch_of(v, kB, at, 3.0, 150));
  stretches.push_back(stretch_of(v, kA, at, 1.0, 0));
  label_recording(stretches, unit_floor(), {});
  // The leading stretch has no voice before it and takes the following 0; the trailing one takes
  // the 1 of the B turn before it.
  EXPECT_EQ(speakers_of(stretches), (std::vector<int>{0, 0, 1, 1}));
}

TEST(LiveSpeakerLabels, UtterancesAreLabelledAsTheyComeAndAGuessLearnsNothing) {
  Voices v;
  std::uint64_t at = 0;
  LiveSpeakers live({});
  std::vector<int> got;
  for (const float* voice : {kB, kA, kB, kC, kA}) {
    std::vector<Stretch> utterance = {stretch_of(v, voice, at, 3.0, 150)};
    // Guessed before label() has learned from the utterance, so for an unheard voice it must
    // already name the number label() will give next.
    const int guessed = live.guess(utterance[0].stats, unit_floor());
    live.label(utterance, unit_floor());
    EXPECT_EQ(utterance[0].speaker, guessed);
    got.push_back(utterance[0].speaker);
  }
  EXPECT_EQ(got, (std::vector<int>{0, 1, 0, 2, 1}));

  SpeakerSettings one;
  one.num_speakers = 1;
  LiveSpeakers single(one);
  std::vector<Stretch> utterance = {stretch_of(v, kA, at, 3.0, 150), stretch_of(v, kC, at, 3.0, 150)};
  single.label(utterance, unit_floor());
  EXPECT_EQ(speakers_of(utterance), (std::vector<int>{0, 0}));
}

TEST(VoiceStatistics, TheDeterminantAndTheInformationGain) {
  VoiceStats s(2);
  // The four points combine -1 or 1 with -2 or 2: mean 0, variances 1 and 4 when divided by the
  // count, no covariance, hence a determinant of 4.
  for (float a : {-1.0f, 1.0f})
    for (float b : {-2.0f, 2.0f}) {
      const float x[] = {a, b};
      s.add(x);
    }
  const std::vector<double> none = {0, 0};
  EXPECT_NEAR(s.log_det(none), std::log(4.0), 1e-9);  // variances 1 and 4
  // The floor is added to the variance rather than bounding it from below: (1 + 1) * 4 = 8, where
  // a bound would leave 4.
  EXPECT_NEAR(s.log_det(std::vector<double>{1, 0}), std::log(8.0), 1e-9);
  VoiceStats part = s;
  part -= s;
  EXPECT_TRUE(part.empty());

  Voices v;
  std::uint64_t at = 0;
  const auto a1 = stretch_of(v, kA, at, 1, 100), a2 = stretch_of(v, kA, at, 1, 100), b = stretch_of(v, kB, at, 1, 100);
  // Below zero the two stretches count as one voice, above zero as two; a larger penalty lowers
  // the value and favours one voice.
  EXPECT_LT(delta_bic(a1.stats, a2.stats, unit_floor(), {}), 0);
  EXPECT_GT(delta_bic(a1.stats, b.stats, unit_floor(), {}), 0);
  EXPECT_LT(delta_bic(a1.stats, b.stats, unit_floor(), {2.0}), delta_bic(a1.stats, b.stats, unit_floor(), {1.0}));
}

}  // namespace
}  // namespace vantor
