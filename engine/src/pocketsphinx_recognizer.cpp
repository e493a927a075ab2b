#include "pocketsphinx_recognizer.h"

#include <cmn.h>
#include <fe.h>
#include <feat.h>
#include <pocketsphinx.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace vantor {
namespace {

constexpr double kFramesPerSecond = 100.0;
constexpr double kSampleRate = 16000.0;

// Search settings chosen by the word-error-rate benchmark within a real-time
// factor of 0.3 on one core. The flat-lexicon second pass stays (pocketsphinx's
// default): without it the batch loses about a point and a stream that
// decodes each utterance once about three. A short phone lookahead and fewer
// word exits per frame make the search a quarter cheaper than pocketsphinx's
// defaults for about a point. Narrower beams or fewer Gaussians lose too many
// words of synthetic speech; a different language weight loses some too.
constexpr const char* kSearchArgs[] = {"-pl_window", "3", "-maxwpf", "5"};

bool is_filler(std::string_view w) {
  return w.empty() || w.front() == '<' || w.front() == '[' || w.front() == '+';
}

// "read(2)" is the second pronunciation of "read": the word is what counts.
std::string strip_variant(std::string_view w) {
  if (auto p = w.find('('); p != std::string_view::npos && w.back() == ')') w = w.substr(0, p);
  return std::string(w);
}

// Audio a live utterance waits for before its decoding starts: its cepstral
// mean, taken over this much, stands in for the whole utterance's (over the
// benchmark's meetings, 1 s of it loses about 3 points of word error rate
// against the whole utterance, 2 s about 1.5, 3 s nothing measurable).
std::size_t seed_samples() {
  return static_cast<std::size_t>(kLiveSeedSeconds * kSampleRate);
}

class PocketsphinxRecognizer final : public Recognizer {
 public:
  PocketsphinxRecognizer(ps_decoder_t* decoder, bool live) : decoder_(decoder), live_(live) {
    if (live_) seed_fe_ = fe_init_auto_r(ps_get_config(decoder_));
  }
  ~PocketsphinxRecognizer() override {
    if (in_live_utterance_) ps_end_utt(decoder_);
    if (seed_fe_ != nullptr) fe_free(seed_fe_);
    ps_free(decoder_);
  }

  void begin_utterance() override {
    if (in_live_utterance_) ps_end_utt(decoder_);
    in_live_utterance_ = false;
    utterance_.clear();
    length_ = 0;
  }

  void feed(std::span<const float> samples) override {
    const std::size_t from = utterance_.size();
    length_ += samples.size();
    utterance_.resize(from + samples.size());
    std::transform(samples.begin(), samples.end(), utterance_.begin() + static_cast<std::ptrdiff_t>(from), [](float s) {
      return static_cast<int16>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
    });
    if (!live_) return;
    if (in_live_utterance_) {
      ps_process_raw(decoder_, utterance_.data(), utterance_.size(), FALSE, FALSE);
      utterance_.clear();
    } else if (utterance_.size() >= seed_samples() && seed_fe_ != nullptr) {
      start_live();
    }
  }

  std::vector<Word> partial() override { return in_live_utterance_ ? words() : std::vector<Word>{}; }

  std::vector<Word> end_utterance() override {
    std::vector<Word> heard;
    if (in_live_utterance_) {
      // One pass: what the live decoding heard is final.
      ps_end_utt(decoder_);
      in_live_utterance_ = false;
      heard = words();
    } else if (!utterance_.empty()) {
      // The whole utterance is here: decoded at once, normalised by its own
      // mean (set for the live normalisation that a stream's decoder uses
      // once it decoded live).
      if (seed_fe_ != nullptr) seed_cepstral_mean();
      if (ps_start_utt(decoder_) != 0) return {};
      ps_process_raw(decoder_, utterance_.data(), utterance_.size(), FALSE, TRUE);
      ps_end_utt(decoder_);
      heard = words();
    }
    utterance_.clear();
    length_ = 0;
    return heard;
  }

  std::string_view name() const override { return "pocketsphinx"; }

 private:
  // The words of the current hypothesis, timed from the utterance's start.
  // The decoder numbers its frames from the start of its first utterance
  // once an utterance was decoded live (not in one piece), so its frame
  // numbers are taken relative to the hypothesis's first entry, the
  // sentence start that every hypothesis begins with at the utterance's
  // first frame. Times stay inside the audio the utterance was given.
  std::vector<Word> words() {
    std::vector<Word> out;
    std::optional<int> base;
    const double length = static_cast<double>(length_) / kSampleRate;
    for (ps_seg_t* seg = ps_seg_iter(decoder_); seg != nullptr; seg = ps_seg_next(seg)) {
      int first = 0, last = 0;
      ps_seg_frames(seg, &first, &last);
      if (!base) base = first;
      const char* text = ps_seg_word(seg);
      if (text == nullptr || is_filler(text)) continue;
      const double start = std::clamp((first - *base) / kFramesPerSecond, 0.0, length);
      const double end = std::clamp((last + 1 - *base) / kFramesPerSecond, start, length);
      out.push_back({start, end, strip_variant(text), 0});
    }
    return out;
  }

  // Starts decoding the utterance live from the samples held so far, with
  // their cepstral mean.
  void start_live() {
    seed_cepstral_mean();
    if (ps_start_utt(decoder_) != 0) return;
    in_live_utterance_ = true;
    ps_process_raw(decoder_, utterance_.data(), utterance_.size(), FALSE, FALSE);
    utterance_.clear();
  }

  // Sets the decoder's live cepstral mean to the mean of the held samples,
  // computed by a front end of the decoder's own configuration. Without it the
  // live mean is the previous utterance's, often another speaker's, and the
  // first utterance's is the model's initial guess: words are lost.
  void seed_cepstral_mean() {
    feat_t* feat = ps_get_feat(decoder_);
    if (feat == nullptr || feat->cmn_struct == nullptr || utterance_.empty()) return;
    mfcc_t** cep = nullptr;
    int32 frames = 0;
    if (fe_start_utt(seed_fe_) != 0 ||
        fe_process_utt(seed_fe_, utterance_.data(), utterance_.size(), &cep, &frames) != 0 || cep == nullptr) {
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
  bool live_;
  fe_t* seed_fe_ = nullptr;
  bool in_live_utterance_ = false;
  std::vector<int16> utterance_;  // samples not yet given to the decoder
  std::size_t length_ = 0;        // samples of the utterance so far
};

}  // namespace

std::span<const char* const> pocketsphinx_search_settings() { return kSearchArgs; }

std::expected<std::unique_ptr<Recognizer>, std::string> make_pocketsphinx_recognizer(const PocketsphinxModel& model,
                                                                                    bool live) {
  const std::string hmm = model.acoustic_model.string(), lm = model.language_model.string(),
                    dict = model.dictionary.string();
  std::vector<const char*> argv = {"-hmm", hmm.c_str(), "-lm", lm.c_str(), "-dict", dict.c_str(), "-logfn", "/dev/null"};
  argv.insert(argv.end(), std::begin(kSearchArgs), std::end(kSearchArgs));
  cmd_ln_t* config = cmd_ln_parse_r(nullptr, ps_args(), static_cast<int>(argv.size()), const_cast<char**>(argv.data()), FALSE);
  if (config == nullptr) return std::unexpected("pocketsphinx rejected its arguments");
  ps_decoder_t* decoder = ps_init(config);
  cmd_ln_free_r(config);  // the decoder keeps its own reference
  if (decoder == nullptr) return std::unexpected("pocketsphinx could not load the model at " + hmm);
  return std::make_unique<PocketsphinxRecognizer>(decoder, live);
}

}  // namespace vantor
