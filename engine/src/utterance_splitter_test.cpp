#include "utterance_splitter.h"

#include <gtest/gtest.h>

#include <optional>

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

// The begins and ends (and with `lulls`, the lulls and resumes too).
std::vector<SplitterEvent> all_events(UtteranceSplitter& s, const std::vector<float>& audio, std::size_t chunk,
                                      bool lulls = false) {
  std::vector<SplitterEvent> events;
  auto keep = [&](const std::vector<SplitterEvent>& e) {
    for (const auto& ev : e)
      if (lulls || ev.kind == SplitterEvent::Kind::begin || ev.kind == SplitterEvent::Kind::end) events.push_back(ev);
  };
  for (std::size_t at = 0; at < audio.size(); at += chunk) keep(s.feed({audio.data() + at, std::min(chunk, audio.size() - at)}));
  keep(s.finish());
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
    EXPECT_EQ(events[0].decided_at, 8000u + 3 * 160u);  // once three voiced frames were heard
    EXPECT_EQ(events[1].kind, SplitterEvent::Kind::end);
    EXPECT_EQ(events[1].sample, 16000u + 3200u);  // 200 ms of post-roll
    EXPECT_EQ(events[1].decided_at, 16000u + 6400u);  // once the 400 ms pause was heard
    EXPECT_EQ(events[2].sample, 25600u - 1600u);
    EXPECT_EQ(events[3].sample, 33600u);  // the input ends 200 ms after the last voiced frame
    EXPECT_EQ(events[3].decided_at, audio.size());
  }
}

TEST(UtteranceSplitter, APostRollOfSilenceIsALullThatVoiceResumesOrAPauseEnds) {
  using Kind = SplitterEvent::Kind;
  // Voice, 300 ms of silence (a lull, then voice again), voice, a pause.
  const auto audio = concat({silence(0.5), tone(0.5), silence(0.3), tone(0.3), silence(0.6)});
  for (std::size_t chunk : {160u, 1000u, 100000u}) {
    UtteranceSplitter s;
    const auto events = all_events(s, audio, chunk, true);
    ASSERT_EQ(events.size(), 5u) << chunk;
    EXPECT_EQ(events[1].kind, Kind::lull);
    EXPECT_EQ(events[1].sample, 16000u + 3200u);  // after 200 ms of silence
    EXPECT_EQ(events[1].decided_at, 16000u + 3200u);
    EXPECT_EQ(events[2].kind, Kind::resume);
    EXPECT_EQ(events[2].sample, 16000u + 4800u);  // the voice's first frame
    EXPECT_EQ(events[3].kind, Kind::lull);
    EXPECT_EQ(events[4].kind, Kind::end);
    EXPECT_EQ(events[4].sample, events[3].sample);  // the post-roll after the last voice
  }
}

TEST(UtteranceSplitter, ShortPausesAndShortClicksDoNotCount) {
  UtteranceSplitter s;
  const auto events = all_events(s, concat({tone(0.02), silence(0.5), tone(0.3), silence(0.1), tone(0.3)}), 160);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].sample, 8320u - 1600u);
  EXPECT_EQ(events[1].sample, 8320u + 11200u);  // the end of the input comes before the post-roll
}

TEST(UtteranceSplitter, LongSpeechIsCutAtItsQuietestRecentFrameAndGoesOn) {
  SplitterSettings settings;
  settings.max_utterance_frames = 100;  // 1 s
  settings.cut_window_frames = 40;      // the cut looks at the last 0.4 s
  struct Case {
    const char* name;
    double dip_at;  // where a quieter (still voiced) 50 ms lies; < 0: none
    std::uint64_t cut_from, cut_to;  // where the first utterance may end
  } cases[] = {
      // The utterance begins at 0.1 s less 0.1 s of pre-roll, so it reaches 1 s at 1.0 s.
      {"dip inside the window", 0.75, 12000, 12800 - 160},
      {"dip before the window", 0.3, 16000 - 40 * 160, 16000 - 160},
      {"no dip", -1, 16000 - 40 * 160, 16000 - 160},
  };
  for (const Case& c : cases) {
    auto speech = concat({silence(0.1), tone(2.5)});
    if (c.dip_at >= 0)
      for (std::size_t i = static_cast<std::size_t>(c.dip_at * 16000); i < static_cast<std::size_t>((c.dip_at + 0.05) * 16000); ++i)
        speech[i] *= 0.2f;
    UtteranceSplitter s(settings);
    const auto events = all_events(s, speech, 1600);
    ASSERT_GE(events.size(), 4u) << c.name;
    EXPECT_EQ(events[0].kind, SplitterEvent::Kind::begin) << c.name;
    EXPECT_EQ(events[0].sample, 0u) << c.name;
    EXPECT_EQ(events[1].kind, SplitterEvent::Kind::end) << c.name;
    EXPECT_TRUE(events[1].length_cut) << c.name;
    EXPECT_GE(events[1].sample, c.cut_from) << c.name;
    EXPECT_LE(events[1].sample, c.cut_to) << c.name;
    // The speech after the cut is the next utterance, from the cut on.
    EXPECT_EQ(events[2].kind, SplitterEvent::Kind::begin) << c.name;
    EXPECT_EQ(events[2].sample, events[1].sample) << c.name;
    EXPECT_FALSE(events.back().length_cut) << c.name;  // the input's end is no cut
    for (std::size_t i = 1; i < events.size(); i += 2) EXPECT_LE(events[i].sample - events[i - 1].sample, 16000u) << c.name;
  }
}

TEST(UtteranceSplitter, TheEarliestCutLeavesTheWindowBeforeTheLimit) {
  SplitterSettings settings;
  settings.max_utterance_frames = 100;
  settings.cut_window_frames = 40;
  UtteranceSplitter s(settings);
  s.feed(concat({silence(0.2), tone(0.3)}));
  ASSERT_TRUE(s.in_utterance());
  EXPECT_EQ(s.earliest_cut(), 1600u + 60u * 160u);  // begins at 0.1 s, may be cut from 0.7 s on
  settings.cut_window_frames = 80;                  // more than half the limit: half of it
  UtteranceSplitter wide(settings);
  wide.feed(concat({silence(0.2), tone(0.3)}));
  EXPECT_EQ(wide.earliest_cut(), 1600u + 50u * 160u);
}

TEST(UtteranceSplitter, TheEarliestEndIsThePostRollAfterTheLastVoicedFrameOrTheEarliestCut) {
  SplitterSettings settings;
  settings.max_utterance_frames = 100;
  settings.cut_window_frames = 40;
  struct Case {
    const char* name;
    std::vector<float> audio;
    std::uint64_t earliest_end;
  } cases[] = {
      // Voiced up to 0.5 s, still in the utterance 0.25 s later: it may end 200 ms after its speech.
      {"in a pause", concat({silence(0.2), tone(0.3), silence(0.25)}), 8000u + 3200u},
      // Speech goes on: nothing ends before the cut may come (begins at 0.1 s, cut from 0.7 s on).
      {"speech goes on", concat({silence(0.2), tone(0.7)}), 1600u + 60u * 160u},
  };
  for (const Case& c : cases) {
    UtteranceSplitter s(settings);
    std::vector<SplitterEvent> events;
    for (std::size_t at = 0; at < c.audio.size(); at += 800) {
      auto e = s.feed({c.audio.data() + at, std::min<std::size_t>(800, c.audio.size() - at)});
      events.insert(events.end(), e.begin(), e.end());
    }
    ASSERT_TRUE(s.in_utterance()) << c.name;
    EXPECT_EQ(s.earliest_end(), c.earliest_end) << c.name;
    // An end that comes later never lies before it.
    const auto more = all_events(s, silence(1.0), 800);
    ASSERT_FALSE(more.empty()) << c.name;
    EXPECT_GE(more.front().sample, c.earliest_end) << c.name;
  }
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

// Where sound is in a clean recording: the first and last 10 ms frame above -40 dB.
std::pair<double, double> sound_span(const std::vector<float>& audio, double from, double to) {
  std::optional<double> first;
  double last = from;
  for (auto f = static_cast<std::size_t>(from * 100); f < static_cast<std::size_t>(to * 100) && (f + 1) * 160 <= audio.size(); ++f) {
    if (frame_rms({audio.data() + f * 160, 160}) < 0.01f) continue;
    if (!first) first = static_cast<double>(f) / 100;
    last = static_cast<double>(f + 1) / 100;
  }
  return {first.value_or(from), last};
}

TEST(UtteranceSplitter, SpeechPauseSpeechUnderSteadyNoiseGivesTwoUtterancesBracketingTheSpeech) {
  testing::TempDir dir;
  const std::vector<std::string> sentences = {"Please send the report today.", "Thank you, see you on Friday."};
  const auto spoken = testing::make_meeting_wav(dir / "clean.wav", sentences, 0.8);
  testing::make_meeting_wav(dir / "noisy.wav", sentences, 0.8, 0.1);  // pink noise at -20 dB
  const auto clean = *read_audio_file(dir / "clean.wav");
  const auto noisy = utterances_in(dir / "noisy.wav");
  ASSERT_EQ(noisy.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const auto [first, last] = sound_span(clean, spoken[i].start, spoken[i].end);
    EXPECT_LE(noisy[i].first, first) << i;
    EXPECT_GE(noisy[i].second, last) << i;
    // ...and neither reaches into the other sentence's speech.
    if (i == 0) {
      EXPECT_LT(noisy[i].second, spoken[1].start + 0.05);
    } else {
      EXPECT_GT(noisy[i].first, spoken[0].end - 0.05);
    }
  }
}

}  // namespace
}  // namespace vantor
