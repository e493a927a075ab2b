#include "pocketsphinx_recognizer.h"

#include <pocketsphinx.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace vantor {
namespace {

constexpr double kFramesPerSecond = 100.0;
constexpr double kSampleRate = 16000.0;

// Search settings chosen for speed on one core: the flat-lexicon second pass
// costs about a third of the time for little gain, a short phone lookahead
// and fewer word exits per frame prune the rest. Narrower beams or fewer
// Gaussians lose too many words of synthetic speech.
constexpr const char* kSearchArgs[] = {"-fwdflat", "no", "-pl_window", "3", "-maxwpf", "5"};

bool is_filler(std::string_view w) {
  return w.empty() || w.front() == '<' || w.front() == '[' || w.front() == '+';
}

// "read(2)" is the second pronunciation of "read": the word is what counts.
std::string strip_variant(std::string_view w) {
  if (auto p = w.find('('); p != std::string_view::npos && w.back() == ')') w = w.substr(0, p);
  return std::string(w);
}

class PocketsphinxRecognizer final : public Recognizer {
 public:
  PocketsphinxRecognizer(ps_decoder_t* decoder, bool live) : decoder_(decoder), live_(live) {}
  ~PocketsphinxRecognizer() override {
    if (in_live_utterance_) ps_end_utt(decoder_);
    ps_free(decoder_);
  }

  void begin_utterance() override {
    if (in_live_utterance_) ps_end_utt(decoder_);
    in_live_utterance_ = false;
    utterance_.clear();
    if (live_) in_live_utterance_ = ps_start_utt(decoder_) == 0;
  }

  void feed(std::span<const float> samples) override {
    const std::size_t from = utterance_.size();
    utterance_.resize(from + samples.size());
    std::transform(samples.begin(), samples.end(), utterance_.begin() + static_cast<std::ptrdiff_t>(from), [](float s) {
      return static_cast<int16>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
    });
    if (in_live_utterance_) ps_process_raw(decoder_, utterance_.data() + from, samples.size(), FALSE, FALSE);
  }

  std::vector<Word> partial() override { return in_live_utterance_ ? words() : std::vector<Word>{}; }

  std::vector<Word> end_utterance() override {
    if (in_live_utterance_) ps_end_utt(decoder_);
    in_live_utterance_ = false;
    if (utterance_.empty()) return {};
    // Decoding the whole utterance at once normalises it by its own mean,
    // which live decoding can only approach after a few utterances.
    if (ps_start_utt(decoder_) != 0) return {};
    ps_process_raw(decoder_, utterance_.data(), utterance_.size(), FALSE, TRUE);
    ps_end_utt(decoder_);
    std::vector<Word> heard = words();
    utterance_.clear();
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
    const double length = static_cast<double>(utterance_.size()) / kSampleRate;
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

  ps_decoder_t* decoder_;
  bool live_;
  bool in_live_utterance_ = false;
  std::vector<int16> utterance_;
};

}  // namespace

std::span<const char* const> pocketsphinx_search_settings() { return kSearchArgs; }

std::expected<std::unique_ptr<Recognizer>, std::string> make_pocketsphinx_recognizer(const PocketsphinxModel& model,
                                                                                    bool live_partials) {
  const std::string hmm = model.acoustic_model.string(), lm = model.language_model.string(),
                    dict = model.dictionary.string();
  std::vector<const char*> argv = {"-hmm", hmm.c_str(), "-lm", lm.c_str(), "-dict", dict.c_str(), "-logfn", "/dev/null"};
  argv.insert(argv.end(), std::begin(kSearchArgs), std::end(kSearchArgs));
  cmd_ln_t* config = cmd_ln_parse_r(nullptr, ps_args(), static_cast<int>(argv.size()), const_cast<char**>(argv.data()), FALSE);
  if (config == nullptr) return std::unexpected("pocketsphinx rejected its arguments");
  ps_decoder_t* decoder = ps_init(config);
  cmd_ln_free_r(config);  // the decoder keeps its own reference
  if (decoder == nullptr) return std::unexpected("pocketsphinx could not load the model at " + hmm);
  return std::make_unique<PocketsphinxRecognizer>(decoder, live_partials);
}

}  // namespace vantor
