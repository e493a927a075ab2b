#include "pocketsphinx_recognizer.h"

#include <cmn.h>
#include <fe.h>
#include <feat.h>
#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "cepstral_voice_features.h"

namespace vantor {
namespace {

constexpr double kFramesPerSecond = 100.0;
constexpr double kSampleRate = 16000.0;

// Search settings chosen by the word-error-rate benchmark within a real-time
// factor of 0.3 on one core. The flat-lexicon second pass stays (pocketsphinx's
// default): without it about a point is lost. Fewer word exits per frame make
// the search cheaper than pocketsphinx's defaults and, over the benchmark's
// meetings, lose nothing; a short phone lookahead as well loses several points
// in noise. Narrower beams or fewer Gaussians lose too many words of synthetic
// speech; a different language weight loses some too.
constexpr const char* kSearchArgs[] = {"-maxwpf", "5"};

// Audio between utterances after which the decoder's own utterance starts
// over: what it heard there is dropped, its running estimates stay, and a
// long pause (hours of a quiet room) neither grows its search nor gets one
// final pass over all of it.
// What pocketsphinx makes of its input depends on how the input is cut into
// calls: over the benchmark's meetings, by several points of word error rate
// on a noisy file. So it gets blocks of one size on a grid that starts with
// each of its utterances, whatever the feeds: a batch run and a stream of the
// same audio make the same calls. The size is the benchmark's choice: with
// 4096 samples no meeting lost words against pocketsphinx on its own, with
// 2048 two did.
constexpr std::size_t kBlockSamples = 4096;

constexpr std::size_t kMaxPauseSamples = static_cast<std::size_t>(10 * kSampleRate);

bool is_filler(std::string_view w) {
  return w.empty() || w.front() == '<' || w.front() == '[' || w.front() == '+';
}

// "read(2)" is the second pronunciation of "read": the word is what counts.
std::string strip_variant(std::string_view w) {
  if (auto p = w.find('('); p != std::string_view::npos && w.back() == ')') w = w.substr(0, p);
  return std::string(w);
}

// Audio the first utterance waits for before its decoding starts: the mean of
// this much stands in for the running mean the decoder has not built yet
// (over the benchmark's meetings, 4 s did best of 2 to 5 s).
std::size_t seed_samples() { return static_cast<std::size_t>(kSeedSeconds * kSampleRate); }

class PocketsphinxRecognizer final : public Recognizer {
 public:
  PocketsphinxRecognizer(ps_decoder_t* decoder, PocketsphinxModel model)
      : decoder_(decoder), model_(std::move(model)), seed_fe_(fe_init_auto_r(ps_get_config(decoder_))) {
    if (const feat_t* feat = ps_get_feat(decoder_); feat != nullptr && feat->cmn_struct != nullptr)
      initial_mean_.assign(feat->cmn_struct->cmn_mean, feat->cmn_struct->cmn_mean + feat->cmn_struct->veclen);
    decoding_ = ps_start_utt(decoder_) == 0;
  }
  ~PocketsphinxRecognizer() override {
    if (decoding_) ps_end_utt(decoder_);
    if (seed_fe_ != nullptr) fe_free(seed_fe_);
    ps_free(decoder_);
  }

  void begin_input() override {
    if (decoding_) ps_end_utt(decoder_);
    // Frames count from here again, and the noise estimate and the running
    // mean start from the model's.
    ps_start_stream(decoder_);
    if (seed_fe_ != nullptr) fe_start_stream(seed_fe_);
    if (feat_t* feat = ps_get_feat(decoder_); feat != nullptr && feat->cmn_struct != nullptr && !initial_mean_.empty())
      cmn_live_set(feat->cmn_struct, initial_mean_.data());
    decoding_ = ps_start_utt(decoder_) == 0;
    in_utterance_ = seeded_ = false;
    held_.clear();
    pending_.clear();
    fed_ = origin_ = pause_ = 0;
  }

  void begin_utterance() override {
    // The decoder's own utterance starts here too: what it heard in the pause
    // is dropped, so the final pass at the utterance's end covers only the
    // utterance. A running utterance is dropped the same way; the decoder
    // still heard its audio, and its frames keep counting with the samples.
    if (in_utterance_ && !seeded_) release_held();
    restart_decoding();
    in_utterance_ = true;
    origin_ = fed_;
  }

  void feed(std::span<const float> samples) override {
    pcm_.resize(samples.size());
    std::transform(samples.begin(), samples.end(), pcm_.begin(), [](float s) {
      return static_cast<int16>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
    });
    fed_ += samples.size();
    if (in_utterance_ && !seeded_) {
      held_.insert(held_.end(), pcm_.begin(), pcm_.end());
      if (held_.size() >= seed_samples()) release_held();
      return;
    }
    if (!in_utterance_) {
      pause_ += samples.size();
      if (pause_ > kMaxPauseSamples) {
        restart_decoding();
        pause_ = 0;
      }
    }
    process(pcm_);
  }

  std::vector<Word> partial() override { return in_utterance_ && seeded_ && decoding_ ? words() : std::vector<Word>{}; }

  std::vector<Word> end_utterance() override {
    if (!in_utterance_) return {};
    if (!seeded_) release_held();
    flush();
    std::vector<Word> heard;
    if (decoding_) {
      ps_end_utt(decoder_);
      heard = words();
    }
    decoding_ = ps_start_utt(decoder_) == 0;
    in_utterance_ = false;
    pause_ = 0;
    return heard;
  }

  std::string_view name() const override { return "pocketsphinx"; }
  std::unique_ptr<VoiceFeatures> voice_features() const override {
    return make_cepstral_voice_features(ps_get_config(decoder_));
  }
  // Each recogniser loads the model for itself: pocketsphinx lends no part
  // of a loaded model to another decoder, and its language model keeps the
  // last scores it looked up in itself, which two threads cannot share.
  RecognizerMaker maker() const override {
    return [model = model_] { return make_pocketsphinx_recognizer(model); };
  }

 private:
  // Gives the decoder the samples in whole blocks from its utterance's start.
  void process(const std::vector<int16>& pcm) {
    pending_.insert(pending_.end(), pcm.begin(), pcm.end());
    std::size_t at = 0;
    for (; pending_.size() - at >= kBlockSamples; at += kBlockSamples)
      if (decoding_) ps_process_raw(decoder_, pending_.data() + at, kBlockSamples, FALSE, FALSE);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
  }

  // Gives the decoder what is left of a block, before its utterance ends.
  void flush() {
    if (decoding_ && !pending_.empty()) ps_process_raw(decoder_, pending_.data(), pending_.size(), FALSE, FALSE);
    pending_.clear();
  }

  void restart_decoding() {
    flush();
    if (decoding_) ps_end_utt(decoder_);
    decoding_ = ps_start_utt(decoder_) == 0;
  }

  // The words of the current hypothesis, timed from the utterance's start.
  // The decoder numbers its frames from the first sample it heard, so the
  // utterance's start is subtracted. Times stay inside the utterance's audio.
  std::vector<Word> words() {
    std::vector<Word> out;
    const double origin = static_cast<double>(origin_) / kSampleRate;
    const double length = static_cast<double>(fed_ - origin_) / kSampleRate;
    for (ps_seg_t* seg = ps_seg_iter(decoder_); seg != nullptr; seg = ps_seg_next(seg)) {
      int first = 0, last = 0;
      ps_seg_frames(seg, &first, &last);
      const char* text = ps_seg_word(seg);
      if (text == nullptr || is_filler(text)) continue;
      const double start = std::clamp(first / kFramesPerSecond - origin, 0.0, length);
      const double end = std::clamp((last + 1) / kFramesPerSecond - origin, start, length);
      out.push_back({start, end, strip_variant(text), 0});
    }
    return out;
  }

  // Sets the running cepstral mean from the first utterance's held audio and
  // decodes that audio; from here on everything is decoded as it arrives.
  void release_held() {
    seed_cepstral_mean();
    seeded_ = true;
    process(held_);
    held_.clear();
    held_.shrink_to_fit();
  }

  // Sets the decoder's running cepstral mean to the mean of the first held
  // samples, computed by a front end of the decoder's own configuration.
  void seed_cepstral_mean() {
    feat_t* feat = ps_get_feat(decoder_);
    if (seed_fe_ == nullptr || feat == nullptr || feat->cmn_struct == nullptr || held_.empty()) return;
    mfcc_t** cep = nullptr;
    int32 frames = 0;
    // Exactly the first seed_samples(), however the feeds that brought them were cut.
    const std::size_t n = std::min(held_.size(), seed_samples());
    if (fe_start_utt(seed_fe_) != 0 || fe_process_utt(seed_fe_, held_.data(), n, &cep, &frames) != 0 ||
        cep == nullptr) {
      return;
    }
    const int veclen = fe_get_output_size(seed_fe_);
    std::vector<mfcc_t> last(static_cast<std::size_t>(veclen));
    int32 tail = 0;
    fe_end_utt(seed_fe_, last.data(), &tail);
    if (frames > 0 && veclen == feat->cmn_struct->veclen) {
      std::vector<mfcc_t> mean(static_cast<std::size_t>(veclen), 0);
      for (int32 f = 0; f < frames; ++f)
        for (int i = 0; i < veclen; ++i) mean[static_cast<std::size_t>(i)] += cep[f][i];
      for (mfcc_t& m : mean) m /= static_cast<mfcc_t>(frames);
      cmn_live_set(feat->cmn_struct, mean.data());
    }
    fe_free_2d(cep);
  }

  ps_decoder_t* decoder_;
  PocketsphinxModel model_;
  fe_t* seed_fe_;
  bool decoding_ = false;     // the decoder's own utterance is open
  bool in_utterance_ = false;
  bool seeded_ = false;       // the running mean was set from the first utterance
  std::vector<mfcc_t> initial_mean_;  // the running mean the decoder starts with
  std::vector<int16> held_;   // the first utterance's audio until it is seeded
  std::vector<int16> pcm_;    // the feed being converted
  std::vector<int16> pending_;  // less than a block the decoder has not had yet
  std::size_t fed_ = 0;       // samples heard so far
  std::size_t origin_ = 0;    // the first sample of the running utterance
  std::size_t pause_ = 0;     // samples heard since the last utterance ended
};

}  // namespace

std::span<const char* const> pocketsphinx_search_settings() { return kSearchArgs; }

std::expected<std::unique_ptr<Recognizer>, std::string> make_pocketsphinx_recognizer(const PocketsphinxModel& model) {
  const std::string hmm = model.acoustic_model.string(), lm = model.language_model.string(),
                    dict = model.dictionary.string();
  // pocketsphinx logs to one file of the whole process, and a decoder given
  // a log file of its own closes the one before, while decoders on other
  // threads may be writing to it. So no decoder names one: its log is
  // switched off once, before the first decoder.
  static std::once_flag quiet;
  std::call_once(quiet, [] { err_set_logfp(nullptr); });
  std::vector<const char*> argv = {"-hmm", hmm.c_str(), "-lm", lm.c_str(), "-dict", dict.c_str()};
  argv.insert(argv.end(), std::begin(kSearchArgs), std::end(kSearchArgs));
  cmd_ln_t* config = cmd_ln_parse_r(nullptr, ps_args(), static_cast<int>(argv.size()), const_cast<char**>(argv.data()), FALSE);
  if (config == nullptr) return std::unexpected("pocketsphinx rejected its arguments");
  ps_decoder_t* decoder = ps_init(config);
  cmd_ln_free_r(config);  // the decoder keeps its own reference
  if (decoder == nullptr) return std::unexpected("pocketsphinx could not load the model at " + hmm);
  return std::make_unique<PocketsphinxRecognizer>(decoder, model);
}

}  // namespace vantor
