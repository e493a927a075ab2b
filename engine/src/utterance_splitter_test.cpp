#include "utterance_splitter.h"

#include <gtest/gtest.h>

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
  const auto events = all_events(s, tone(2.5), 1600);
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events[1].kind, SplitterEvent::Kind::end);
  EXPECT_EQ(events[1].sample - events[0].sample, 16000u);
}

}  // namespace
}  // namespace vantor
