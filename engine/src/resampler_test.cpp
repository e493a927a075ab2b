/*
 * Checks that converting to 16 kHz in pieces gives the same samples as converting the whole input,
 * from the start or from a chosen output on, and that the length and budget queries match what
 * push and finish give. These comparisons are exact and use a made-up signal with bad samples in
 * it; the filter itself is judged by the level of sox tones. The rates cover the cleaned-only
 * path, the table of weights per phase and the weights worked out per output.
 */
#include "resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "audio_file.h"
#include "fixtures.h"

namespace vantor {
namespace {

// A pattern from -1 to 1 that repeats every 101 samples, plus a NaN and a value far out of range
// for the cleaning to handle. `n` must be above 200, or the two fixed writes fall outside the
// vector.
std::vector<float> awkward_input(std::size_t n) {
  std::vector<float> input(n);
  for (std::size_t i = 0; i < n; ++i) input[i] = static_cast<float>((i * 37) % 101) / 50.0f - 1.0f;
  input[100] = std::numeric_limits<float>::quiet_NaN();
  input[200] = 7.0f;
  return input;
}

// `piece` must not be 0, or the loop would not advance; the last piece may be shorter.
std::vector<float> in_pieces(const std::vector<float>& input, int rate, std::size_t piece) {
  Resampler r(rate);
  std::vector<float> out;
  for (std::size_t at = 0; at < input.size(); at += piece)
    r.push(std::span(input).subspan(at, std::min(piece, input.size() - at)), out);
  r.finish(out);
  return out;
}

double rms(std::span<const float> s) {
  double sum = 0;
  for (float v : s) sum += static_cast<double>(v) * v;
  return std::sqrt(sum / static_cast<double>(s.size()));
}

TEST(Resampler, PiecesOfAnySizeGiveExactlyTheSamplesOfTheWhole) {
  const auto input = awkward_input(48013);
  for (int rate : {8000, 16000, 22050, 44100, 48000, 96000, 384000}) {
    // Exact equality can hold because an output's position comes from its index k, not from a
    // running sum that depends on the pieces.
    const auto whole = resample_to_engine_rate(input, rate);
    ASSERT_EQ(whole.size(), engine_rate_length(input.size(), rate)) << rate;
    for (std::size_t piece : {1u, 97u, 1024u, 8000u}) EXPECT_EQ(in_pieces(input, rate, piece), whole) << rate << "/" << piece;
    // A NaN fails both comparisons, so this also shows that the one in the input did not spread.
    for (float v : whole) ASSERT_TRUE(v >= -1.0f && v <= 1.0f) << rate;
  }
}

TEST(Resampler, AResamplerStartedAtAnOutputGivesTheWholesOutputsFromThere) {
  const auto input = awkward_input(48013);
  for (int rate : {8000, 16000, 44100, 44099, 48000}) {
    const auto whole = resample_to_engine_rate(input, rate);
    for (std::uint64_t start : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{5}, std::uint64_t{4000},
                                std::uint64_t{whole.size() - 1}}) {
      Resampler r(rate);
      // At 48 kHz the filter reaches 55 inputs each way, so output 4000, at input 12000, starts
      // the reader at 11945. Outputs 0, 1 and 5 lie too near the start and give 0 at the filtered
      // rates.
      const std::uint64_t first = r.start_at(start);
      ASSERT_LE(first, input.size()) << rate << "/" << start;
      std::vector<float> out;
      for (std::size_t at = static_cast<std::size_t>(first); at < input.size(); at += 997)
        r.push(std::span(input).subspan(at, std::min<std::size_t>(997, input.size() - at)), out);
      r.finish(out);
      EXPECT_EQ(out, std::vector<float>(whole.begin() + static_cast<std::ptrdiff_t>(start), whole.end()))
          << rate << "/" << start;
    }
  }
}

TEST(Resampler, LengthsAreRoundedUp) {
  const struct {
    std::size_t count;
    int rate;
    std::size_t length;
  } cases[] = {{44100, 44100, 16000}, {1024, 44100, 372}, {97, 44100, 36}, {1, 384000, 1},
               {0, 48000, 0},         {3, 8000, 6},       {16000, 16000, 16000}};
  // For 1024 samples at 44.1 kHz the exact length is 371.5, hence 372; 3 at 8 kHz give 6 with
  // nothing to round.
  for (const auto& c : cases) EXPECT_EQ(engine_rate_length(c.count, c.rate), c.length) << c.count << "@" << c.rate;
}

TEST(Resampler, TheBudgetQueriesAgreeWithWhatPushGives) {
  const auto input = awkward_input(60000);  // enough for every budget below at 384 kHz
  for (int rate : {8000, 44100, 384000}) {
    Resampler r(rate);
    std::vector<float> out;
    std::size_t at = 0;
    for (std::size_t budget : {1u, 5u, 371u, 1000u, 3u}) {
      const std::size_t take = r.input_for(budget);
      ASSERT_GT(take, 0u);
      ASSERT_LE(at + take, input.size());
      // Not always equal: at 8 kHz one input can complete two outputs. With a reach of 19, a
      // budget of 1 takes 19 inputs and completes none, while the 20th would complete two.
      EXPECT_LE(r.output_for(take), budget) << rate;
      EXPECT_GT(r.output_for(take + 1), budget) << rate;  // the most that fits
      // Asked before the push, which moves the counters the answer is worked out from.
      const std::size_t promised = r.output_for(take);
      const std::size_t before = out.size();
      r.push(std::span(input).subspan(at, take), out);
      at += take;
      EXPECT_EQ(out.size() - before, promised) << rate;
    }
    // Must be read before finish, which sets the counters back to 0.
    const std::size_t owed = r.pending();
    const std::size_t before = out.size();
    r.finish(out);
    EXPECT_EQ(out.size() - before, owed);
    EXPECT_EQ(out.size(), engine_rate_length(at, rate));
  }
}

// A sox-made tone at 44.1 kHz, as the engine reads it.
std::vector<float> tone_at(int rate, double hz) {
  testing::TempDir dir;
  const auto wav = dir / "tone.wav";
  // One second of tone gives 16000 outputs at either rate; the 0.5 volume is the peak that
  // input_rms in the test below assumes.
  testing::run_command({"sox", "-n", "-r", std::to_string(rate), "-c", "2", "-b", "16", wav.string(), "synth", "1", "sine",
                        std::to_string(hz), "vol", "0.5"});
  return *read_audio_file(wav);
}

TEST(Resampler, ToneAboveTheBandIsFilteredOutAndOneInsideIsKept) {
  const double input_rms = 0.5 / std::sqrt(2.0);
  const struct {
    double hz;
    double min_db, max_db;
  } cases[] = {
      {1000, -0.1, 0.1}, {5000, -0.1, 0.1},  // the pass band
      {10000, -200, -55},                    // would fold back to 6 kHz
      {15000, -200, -55},                    // would fold back to 1 kHz
  };
  // 44100 Hz has a small table of weights per phase; 44099 Hz (a phase per
  // output of a second) has its weights worked out per output.
  for (const int rate : {44100, 44099}) {
    for (const auto& c : cases) {
      const auto out = tone_at(rate, c.hz);
      ASSERT_EQ(out.size(), 16000u) << rate;
      // The edges read silence past the ends of the input: left out.
      const double db = 20 * std::log10(rms(std::span(out).subspan(800, 14400)) / input_rms);
      // The lower limit matters for the filtered tones too: pure silence would be minus infinity
      // dB and fail, so an empty result cannot pass as good filtering.
      EXPECT_GE(db, c.min_db) << rate << " " << c.hz;
      EXPECT_LE(db, c.max_db) << rate << " " << c.hz;
    }
  }
}

TEST(Resampler, SixteenKilohertzIsOnlyCleaned) {
  Resampler r(16000);
  std::vector<float> out;
  const float in[] = {0.25f, std::numeric_limits<float>::infinity(), -3.0f};
  r.push(in, out);
  EXPECT_EQ(out, (std::vector<float>{0.25f, 0.0f, -1.0f}));
  // At 16 kHz no output waits for later input, so nothing is owed even before finish.
  EXPECT_EQ(r.pending(), 0u);
}

}  // namespace
}  // namespace vantor
