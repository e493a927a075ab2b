#include "utterance_splitter.h"

#include <gtest/gtest.h>

#include "audio_file.h"
#include "fixtures.h"

namespace vantor {
namespace {

std::vector<float> tone(double seconds, double hz = 440) { return testing::sine(seconds, hz); }
std::vector<float> silence(double seconds) { return std::vector<float>(static_cast<std::size_t>(seconds * 16000), 0.0f); }
std::vector<float> concat(std::initializer_list<std::vector<float>> parts) {
  std::vector<float> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<SplitterEvent> all_events(UtteranceSplitter& s, const std::vector<float>& audio, std::size_t chunk) {
  std::vector<SplitterEvent> events;
  for (std::size_t at = 0; at < audio.size(); at += chunk) {
    auto e = s.feed({audio.data() + at, std::min(chunk, audio.size() - at)});
    events.insert(events.end(), e.begin(), e.end());
  }
  auto e = s.finish();
  events.insert(events.end(), e.begin(), e.end());
  return events;
}

TEST(UtteranceSplitter, PausesSeparateUtterancesWhateverTheChunkSize) {
  const auto audio = concat({silence(0.5), tone(0.5), silence(0.6), tone(0.3), silence(0.2)});
  for (std::size_t chunk : {1u, 160u, 1000u, 8000u, 100000u}) {
    UtteranceSplitter s;
    const auto events = all_events(s, audio, chunk);
    ASSERT_EQ(events.size(), 4u) << "chunk " << chunk;
    EXPECT_EQ(events[0].kind, SplitterEvent::Kind::begin);
    EXPECT_EQ(events[0].sample, 8000u - 1600u);  // 100 ms of pre-roll
    EXPECT_EQ(events[1].kind, SplitterEvent::Kind::end);
    EXPECT_EQ(events[1].sample, 16000u + 3200u);  // 200 ms of post-roll
    EXPECT_EQ(events[2].sample, 25600u - 1600u);
    EXPECT_EQ(events[3].sample, 33600u);  // the input ends 200 ms after the last voiced frame
  }
}

TEST(UtteranceSplitter, ShortPausesAndShortClicksDoNotCount) {
  UtteranceSplitter s;
  const auto events = all_events(s, concat({tone(0.02), silence(0.5), tone(0.3), silence(0.1), tone(0.3)}), 160);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].sample, 8320u - 1600u);
  EXPECT_EQ(events[1].sample, 8320u + 11200u);  // the end of the input comes before the post-roll
}

TEST(UtteranceSplitter, LongSpeechIsCutAtTheLimit) {
  SplitterSettings settings;
  settings.max_utterance_frames = 100;  // 1 s
  UtteranceSplitter s(settings);
  const auto events = all_events(s, concat({silence(0.1), tone(2.5)}), 1600);
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events[1].kind, SplitterEvent::Kind::end);
  EXPECT_EQ(events[1].sample - events[0].sample, 16000u);
}

TEST(UtteranceSplitter, ASteadySoundIsBackgroundOnceItOutlastsTheWindow) {
  SplitterSettings settings;
  settings.noise_window_frames = 50;  // 0.5 s
  UtteranceSplitter s(settings);
  // A level hum from the start never begins an utterance; a louder burst over it does.
  std::vector<float> hum = tone(2.0, 300);
  for (float& v : hum) v *= 0.1f;
  std::vector<float> audio = hum;
  auto burst = tone(0.4, 300);
  for (std::size_t i = 0; i < burst.size(); ++i) burst[i] += hum[i];
  audio.insert(audio.end(), burst.begin(), burst.end());
  audio.insert(audio.end(), hum.begin(), hum.end());
  const auto events = all_events(s, audio, 800);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, SplitterEvent::Kind::begin);
  EXPECT_NEAR(static_cast<double>(events[0].sample) / 16000, 2.0 - 0.1, 0.011);  // the burst, less the pre-roll
  EXPECT_NEAR(static_cast<double>(events[1].sample) / 16000, 2.4 + 0.2, 0.011);
}

// The utterances of a WAV, as begin and end in seconds.
std::vector<std::pair<double, double>> utterances_in(const std::filesystem::path& wav) {
  const auto audio = *read_audio_file(wav);
  UtteranceSplitter s;
  std::vector<std::pair<double, double>> out;
  for (const auto& e : all_events(s, audio, 8000)) {
    const double at = static_cast<double>(e.sample) / 16000;
    if (e.kind == SplitterEvent::Kind::begin) out.emplace_back(at, at);
    else out.back().second = at;
  }
  return out;
}

TEST(UtteranceSplitter, SentencesInSteadyNoiseAreSplitAtTheirPausesAsInCleanAudio) {
  testing::TempDir dir;
  const std::vector<std::string> sentences(testing::meeting_sentences().begin(),
                                           testing::meeting_sentences().begin() + 3);
  const auto spoken = testing::make_meeting_wav(dir / "clean.wav", sentences);
  testing::make_meeting_wav(dir / "noisy.wav", sentences, 1.2, 0.1);  // pink noise at -20 dB
  const auto clean = utterances_in(dir / "clean.wav");
  const auto noisy = utterances_in(dir / "noisy.wav");
  ASSERT_EQ(clean.size(), spoken.size());
  ASSERT_EQ(noisy.size(), spoken.size());
  for (std::size_t i = 0; i < spoken.size(); ++i) {
    // Each sentence is one utterance, inside its clip, and the noise moves its edges little.
    EXPECT_GE(clean[i].first, spoken[i].start - 0.11) << i;  // 100 ms of pre-roll
    EXPECT_LE(clean[i].second, spoken[i].end + 0.2) << i;
    EXPECT_NEAR(noisy[i].first, clean[i].first, 0.1) << i;
    EXPECT_NEAR(noisy[i].second, clean[i].second, 0.15) << i;
  }
}

}  // namespace
}  // namespace vantor
