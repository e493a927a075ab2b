/*
 * Checks PitchTrack on synthetic 16 kHz audio: a harmonic buzz must yield its own fundamental,
 * while noise and silence must yield next to none. The inputs come from fixed formulas and a fixed
 * starting state, so each run sees the same samples. Everything goes through track(), which feeds
 * a fresh tracker piece by piece and gathers the frames of every push into one list.
 */
#include "pitch_track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>

namespace vantor {
namespace {

// A buzz like a voice: the first ten harmonics of f0, falling off as 1/k.
std::vector<float> buzz(double f0, double seconds) {
  std::vector<float> out(static_cast<std::size_t>(seconds * 16000));
  for (std::size_t i = 0; i < out.size(); ++i) {
    double v = 0;
    for (int k = 1; k <= 10; ++k) v += std::sin(2 * std::numbers::pi * f0 * k * static_cast<double>(i) / 16000) / k;
    out[i] = static_cast<float>(0.2 * v);
  }
  return out;
}

std::vector<float> noise(double seconds) {
  std::vector<float> out(static_cast<std::size_t>(seconds * 16000));
  std::uint64_t state = 7;
  for (float& s : out) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // The top 24 bits of the state fit a float exactly and scale to [0, 1), so the samples lie in
    // [-0.15, 0.15).
    s = 0.3f * (static_cast<float>(state >> 40) / static_cast<float>(1ULL << 24) - 0.5f);
  }
  return out;
}

// The frames of `audio` pushed in pieces of `piece` samples.
std::vector<PitchTrack::Frame> track(const std::vector<float>& audio, std::size_t piece) {
  PitchTrack t;
  std::vector<PitchTrack::Frame> frames;
  for (std::size_t at = 0; at < audio.size(); at += piece)
    t.push(std::span(audio).subspan(at, std::min(piece, audio.size() - at)), frames);
  return frames;
}

TEST(PitchTrack, AVoiceLikeBuzzGivesItsPitchOnEveryFrame) {
  for (double f0 : {90.0, 120.0, 220.0, 340.0}) {
    const auto frames = track(buzz(f0, 1.0), 1000);
    ASSERT_GE(frames.size(), 95u) << f0;
    for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_NEAR(frames[i].hz, f0, f0 * 0.02) << f0 << " frame " << i;
  }
}

TEST(PitchTrack, NoiseAndSilenceHaveNoPitch) {
  for (const auto& audio : {noise(1.0), std::vector<float>(16000, 0.0f)}) {
    int pitched = 0;
    for (const auto& f : track(audio, 1000)) pitched += f.hz > 0;
    EXPECT_LE(pitched, 5);
  }
}

TEST(PitchTrack, FramesDoNotDependOnHowTheInputIsCut) {
  const auto audio = buzz(150, 0.5);
  // 8000 samples in pieces of 37 make 216 full pieces and a last one of 8, so this also covers a
  // short final push.
  const auto whole = track(audio, audio.size()), pieces = track(audio, 37);
  ASSERT_EQ(whole.size(), pieces.size());
  for (std::size_t i = 0; i < whole.size(); ++i) EXPECT_EQ(whole[i].hz, pieces[i].hz) << i;
}

}  // namespace
}  // namespace vantor
