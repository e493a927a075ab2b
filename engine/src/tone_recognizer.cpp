/*
 * Turns tones into words and voice features by measuring level and zero crossings, with no model.
 * The recogniser collects the samples fed between the begin and end of an utterance, cuts them
 * into frames, joins voiced frames into runs and maps each run's pitch to a word. Its voice
 * features are a separate object with its own state, which sees the audio frame by frame and gives
 * one number for each frame. Both rest on the same level threshold and the same pitch estimate.
 */
#include "tone_recognizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "audio_file.h"
#include "utterance_splitter.h"

namespace vantor {
namespace {

constexpr int kWordGapFrames = 3;     // 30 ms of silence separates two words
// Counts voiced frames only: a run with fewer is dropped as a click, even if short gaps make it
// span more frames.
constexpr int kMinWordFrames = 3;
constexpr float kVoicedRms = 0.01f;
constexpr double kBandLowHz = 200, kBandWidthHz = 100, kSecondSpeakerHz = 1000;

constexpr std::array<std::string_view, 8> kLatinWords = {"alpha", "bravo", "charlie", "delta",
                                                         "echo",  "foxtrot", "golf", "hotel"};
constexpr std::array<std::string_view, 8> kChineseWords = {"\xE4\xBD\xA0", "\xE5\xA5\xBD", "\xE4\xB8\x96", "\xE7\x95\x8C",
                                                           "\xE4\xBB\x8A", "\xE5\xA4\xA9", "\xE6\x88\x91", "\xE4\xBB\xAC"};
constexpr std::array<std::string_view, 8> kJapaneseWords = {"\xE3\x81\x82", "\xE3\x81\x84", "\xE3\x81\x86", "\xE3\x81\x88",
                                                            "\xE3\x81\x8A", "\xE3\x81\x8B", "\xE3\x81\x8D", "\xE3\x81\x8F"};

const std::array<std::string_view, 8>& words_of(Script script) {
  switch (script) {
    case Script::chinese: return kChineseWords;
    case Script::japanese: return kJapaneseWords;
    default: return kLatinWords;
  }
}

// A frame's voice: whether its pitch lies in the second voice's band.
class ToneVoiceFeatures final : public VoiceFeatures {
 public:
  int dims() const override { return 1; }
  // An incomplete frame stays in frame_ until the next call, so the frames do not depend on how
  // the input is cut. Unvoiced frames are appended too, which keeps frame numbers in step with
  // time.
  void push(std::span<const float> samples, VoiceFrames& out) override {
    out.dims = dims();
    for (float s : samples) {
      frame_.push_back(s);
      if (frame_.size() < static_cast<std::size_t>(kFrameSamples)) continue;
      const bool voiced = frame_rms(frame_) >= kVoicedRms;
      const float band = estimate_pitch_hz(frame_) >= kSecondSpeakerHz ? 1.0f : 0.0f;
      out.append(voiced, {&band, 1});
      frame_.clear();
    }
  }

 private:
  std::vector<float> frame_;
};

class ToneRecognizer final : public Recognizer {
 public:
  explicit ToneRecognizer(Script script) : script_(script) {}

  void begin_input() override {
    samples_.clear();
    in_utterance_ = false;
  }
  void begin_utterance() override {
    samples_.clear();
    in_utterance_ = true;
  }
  // Tones between utterances are no words: they are not kept.
  void feed(std::span<const float> samples) override {
    if (in_utterance_) samples_.insert(samples_.end(), samples.begin(), samples.end());
  }
  // Works through all samples of the utterance again, so the last word can still change while its
  // tone goes on. Word times count from the first sample fed after begin_utterance; Transcriber
  // adds the offset into the input.
  std::vector<Word> partial() override { return analyse(); }
  std::vector<Word> end_utterance() override {
    auto words = analyse();
    samples_.clear();
    in_utterance_ = false;
    return words;
  }
  std::string_view name() const override { return "tone"; }
  std::unique_ptr<VoiceFeatures> voice_features() const override { return std::make_unique<ToneVoiceFeatures>(); }
  RecognizerMaker maker() const override {
    // The script is captured by value, so the maker does not depend on this recogniser staying
    // alive.
    return [script = script_]() -> std::expected<std::unique_ptr<Recognizer>, std::string> {
      return make_tone_recognizer(script);
    };
  }

 private:
  Word word_for(std::size_t first_frame, std::size_t end_frame) const {
    const auto begin = samples_.begin() + static_cast<std::ptrdiff_t>(first_frame * kFrameSamples);
    const auto end = samples_.begin() + static_cast<std::ptrdiff_t>(end_frame * kFrameSamples);
    const double hz = estimate_pitch_hz({begin, end});
    const bool high = hz >= kSecondSpeakerHz;
    const double base = high ? kSecondSpeakerHz : kBandLowHz;
    // 1150 Hz has base 1000, so (1150 - 1000) / 100 gives band 1, the same word as 350 Hz. The
    // clamp keeps the index inside the table: 150 Hz falls to band 0 and 2500 Hz to band 7.
    const int band = std::clamp(static_cast<int>(std::floor((hz - base) / kBandWidthHz)), 0, 7);
    Word w;
    w.start = static_cast<double>(first_frame * kFrameSamples) / kEngineSampleRate;
    w.end = static_cast<double>(end_frame * kFrameSamples) / kEngineSampleRate;
    w.text = std::string(words_of(script_)[band]);
    return w;
  }

  // Walks over whole frames; samples after the last whole frame are left out. A run stays open
  // across gaps shorter than kWordGapFrames, and silent counts the quiet frames since the last
  // voiced one.
  std::vector<Word> analyse() const {
    std::vector<Word> words;
    const std::size_t frames = samples_.size() / kFrameSamples;
    std::size_t run_start = 0, voiced = 0, silent = 0;
    bool in_word = false;
    auto close = [&](std::size_t end_frame) {
      if (voiced >= kMinWordFrames) words.push_back(word_for(run_start, end_frame));
      in_word = false;
      voiced = 0;
    };
    for (std::size_t f = 0; f < frames; ++f) {
      const bool v = frame_rms({samples_.data() + f * kFrameSamples, static_cast<std::size_t>(kFrameSamples)}) >= kVoicedRms;
      if (v) {
        if (!in_word) {
          in_word = true;
          run_start = f;
        }
        ++voiced;
        silent = 0;
      } else if (in_word && ++silent >= kWordGapFrames) {
        // The word ends where the silence began, not where it was noticed: with voice in frames 0
        // to 19 and silence from 20, the gap is complete at f = 22 and the end is 22 + 1 - 3 = 20.
        close(f + 1 - silent);
      }
    }
    // The audio ran out before a full gap, so the quiet frames at the tail are taken off here.
    if (in_word) close(frames - silent);
    return words;
  }

  Script script_;
  std::vector<float> samples_;
  bool in_utterance_ = false;
};

}  // namespace

double estimate_pitch_hz(std::span<const float> samples) {
  if (samples.size() < 2) return 0;
  // A crossing counts only once the wave has passed a tenth of its peak on
  // the other side: a real microphone's quiet edges around a tone (a bit of
  // dither, one step of 16-bit audio either way) would otherwise cross zero
  // every few samples and lift the pitch by bands. Timed from the first
  // crossing to the last, those edges do not lower it either.
  float peak = 0;
  for (float s : samples) peak = std::max(peak, std::abs(s));
  const float level = peak / 10;
  std::size_t crossings = 0, first = 0, last = 0;
  int side = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const float s = samples[i];
    const int now = s > level ? 1 : s < -level ? -1 : 0;
    // Samples near zero leave side as it was, so a wave that dips into the quiet band and returns
    // to the same side counts no crossing. The first side reached only sets the start.
    if (now == 0 || now == side) continue;
    if (side != 0) {
      if (crossings++ == 0) first = i;
      last = i;
    }
    side = now;
  }
  // Fewer than two crossings leave no distance to time, so the whole length is used; silence gives
  // 0.
  if (crossings < 2) return static_cast<double>(crossings) * kEngineSampleRate / (2.0 * static_cast<double>(samples.size()));
  // Two crossings make one cycle. At 250 Hz they lie 32 samples apart: five of them span 128
  // samples, and 4 * 16000 / (2 * 128) = 250.
  return static_cast<double>(crossings - 1) * kEngineSampleRate / (2.0 * static_cast<double>(last - first));
}

std::unique_ptr<Recognizer> make_tone_recognizer(Script script) { return std::make_unique<ToneRecognizer>(script); }

}  // namespace vantor
