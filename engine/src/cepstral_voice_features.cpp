/*
 * Turns 16 kHz samples into one feature vector per 10 ms frame: twelve cepstra and a weighted log
 * pitch. A front end is built from the recogniser's settings, and each push feeds the same samples
 * to it, to a level meter and to the pitch tracker. These three deliver frames at different
 * delays, so each has its own queue, and a frame goes out once all three have it. Samples must
 * therefore arrive in order and without gaps.
 */
#include "cepstral_voice_features.h"

#include <cmd_ln.h>
#include <fe.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "pitch_track.h"

namespace vantor {
namespace {

constexpr int kFrameSamples = 160;
constexpr int kCepstra = 12;        // c1..c12
// Taking the logarithm makes equal pitch ratios equal distances: an octave is 10 × ln 2, about
// 6.9, at any pitch.
constexpr float kPitchWeight = 10;  // the log pitch in the cepstra's range
constexpr float kMinVoicedRms = 0.01f;
constexpr int kFrontEndBatch = 64;  // frames asked of the front end per call

// A front end of the recogniser's own settings that leaves no frame out.
fe_t* front_end_like(cmd_ln_t* recogniser) {
  // The parser takes its arguments as name and value texts, so each setting is turned back into
  // text. Names the recogniser's configuration does not hold, and texts that are null, are left to
  // the front end's own defaults.
  std::vector<std::string> args;
  for (const arg_t* a = fe_get_args(); a->name != nullptr; ++a) {
    if (!cmd_ln_exists_r(recogniser, a->name)) continue;
    std::string value;
    if (a->type & ARG_STRING) {
      const char* s = cmd_ln_str_r(recogniser, a->name);
      if (s == nullptr) continue;
      value = s;
    } else if (a->type & ARG_FLOATING) {
      value = std::to_string(cmd_ln_float_r(recogniser, a->name));
    } else if (a->type & (ARG_INTEGER | ARG_BOOLEAN)) {
      value = std::to_string(cmd_ln_int_r(recogniser, a->name));
      // Integers and booleans are read by the same call, but the parser expects a boolean as a
      // word.
      if (a->type & ARG_BOOLEAN) value = value == "0" ? "no" : "yes";
    } else {
      continue;
    }
    args.emplace_back(a->name);
    args.push_back(std::move(value));
  }
  // Placed last so that it replaces a value copied above. If silent frames were dropped, the
  // cepstra would no longer line up with levels and pitches, which are counted from the samples.
  args.insert(args.end(), {"-remove_silence", "no"});
  std::vector<char*> argv;
  for (auto& s : args) argv.push_back(s.data());
  cmd_ln_t* config = cmd_ln_parse_r(nullptr, fe_get_args(), static_cast<int32>(argv.size()), argv.data(), FALSE);
  if (config == nullptr) return nullptr;
  fe_t* fe = fe_init_auto_r(config);
  cmd_ln_free_r(config);  // the front end keeps its own reference
  return fe;
}

class CepstralVoiceFeatures final : public VoiceFeatures {
 public:
  explicit CepstralVoiceFeatures(fe_t* fe) : fe_(fe), ncep_(fe_get_output_size(fe)) {
    fe_start_utt(fe_);
    cep_store_.resize(static_cast<std::size_t>(kFrontEndBatch * ncep_));
    // The rows point into cep_store_, which must not be resized after this.
    for (int i = 0; i < kFrontEndBatch; ++i) cep_rows_[i] = cep_store_.data() + i * ncep_;
  }
  ~CepstralVoiceFeatures() override { fe_free(fe_); }

  int dims() const override { return kCepstra + 1; }

  void push(std::span<const float> samples, VoiceFrames& out) override {
    out.dims = dims();
    pcm_.resize(samples.size());
    // Clamping comes before scaling so that loud input cannot overflow 16 bits: 1.7 becomes 32767
    // and 0.5 becomes 16384.
    std::transform(samples.begin(), samples.end(), pcm_.begin(), [](float s) {
      return static_cast<int16>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
    });
    const int16* in = pcm_.data();
    std::size_t left = pcm_.size();
    while (left > 0) {
      int32 frames = kFrontEndBatch;
      if (fe_process_frames(fe_, &in, &left, cep_rows_, &frames, nullptr) < 0) break;
      // The copy starts at index 1 to skip the loudness. With 13 outputs it takes 12 values, with
      // fewer it takes what there is.
      for (int32 f = 0; f < frames; ++f) cepstra_.emplace_back(cep_rows_[f] + 1, cep_rows_[f] + std::min(ncep_, kCepstra + 1));
      if (frames == 0 && left > 0) break;  // cannot happen with the whole buffer offered; never spins
    }
    // The partly filled frame stays in frame_ between calls, so how the caller cuts its blocks
    // does not move the frame borders.
    for (float s : samples) {
      frame_.push_back(s);
      if (frame_.size() == static_cast<std::size_t>(kFrameSamples)) {
        double sum = 0;
        for (float v : frame_) sum += static_cast<double>(v) * v;
        levels_.push_back(static_cast<float>(std::sqrt(sum / kFrameSamples)));
        frame_.clear();
      }
    }
    pitch_.push(samples, pitches_);
    // With 5 cepstra, 4 pitches and 6 levels waiting, 4 frames go out, and 1 cepstrum and 2 levels
    // stay for the next push.
    const std::size_t n = std::min({cepstra_.size(), pitches_.size(), levels_.size()});
    float values[kCepstra + 1] = {};
    for (std::size_t i = 0; i < n; ++i) {
      const PitchTrack::Frame p = pitches_[i];
      const bool voiced = p.hz > 0 && levels_[i] >= kMinVoicedRms;
      if (voiced) {
        const auto& c = cepstra_[i];
        // Clearing first leaves zeros where the front end gives fewer than twelve cepstra.
        std::fill(std::begin(values), std::end(values), 0.0f);
        std::copy(c.begin(), c.end(), values);
        values[kCepstra] = kPitchWeight * std::log(p.hz);
      }
      // Unvoiced frames are appended too, so frame positions still tell the time.
      out.append(voiced, values);
    }
    cepstra_.erase(cepstra_.begin(), cepstra_.begin() + static_cast<std::ptrdiff_t>(n));
    levels_.erase(levels_.begin(), levels_.begin() + static_cast<std::ptrdiff_t>(n));
    pitches_.erase(pitches_.begin(), pitches_.begin() + static_cast<std::ptrdiff_t>(n));
  }

 private:
  fe_t* fe_;
  int ncep_;
  mfcc_t* cep_rows_[kFrontEndBatch] = {};  // rows of cep_store_, as the front end writes them
  std::vector<mfcc_t> cep_store_;
  std::vector<int16> pcm_;
  std::deque<std::vector<float>> cepstra_;  // front-end frames not yet paired
  std::vector<float> frame_;                // a 10 ms frame being filled
  std::deque<float> levels_;                // RMS levels of frames not yet paired
  PitchTrack pitch_;
  std::vector<PitchTrack::Frame> pitches_;  // pitch frames not yet paired
};

}  // namespace

// The returned object owns the front end and frees it in its destructor.
std::unique_ptr<VoiceFeatures> make_cepstral_voice_features(cmd_ln_s* recogniser_config) {
  fe_t* fe = recogniser_config != nullptr ? front_end_like(recogniser_config) : nullptr;
  if (fe == nullptr) return nullptr;
  return std::make_unique<CepstralVoiceFeatures>(fe);
}

}  // namespace vantor
