#include "pocketsphinx_recognizer.h"

#include <pocketsphinx.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantor {
namespace {

constexpr double kFramesPerSecond = 100.0;

// Search settings chosen for speed on one core: the flat-lexicon second pass
// costs about a third of the time for little gain on short utterances.
constexpr const char* kSearchArgs[] = {"-fwdflat", "no", "-maxhmmpf", "3000", "-topn", "2", "-logfn", "/dev/null"};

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
  explicit PocketsphinxRecognizer(ps_decoder_t* decoder) : decoder_(decoder) {}
  ~PocketsphinxRecognizer() override {
    if (in_utterance_) ps_end_utt(decoder_);
    ps_free(decoder_);
  }

  void begin_utterance() override {
    if (in_utterance_) ps_end_utt(decoder_);
    ps_start_utt(decoder_);
    in_utterance_ = true;
  }

  void feed(std::span<const float> samples) override {
    if (!in_utterance_) begin_utterance();
    pcm_.resize(samples.size());
    std::transform(samples.begin(), samples.end(), pcm_.begin(), [](float s) {
      return static_cast<int16>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
    });
    ps_process_raw(decoder_, pcm_.data(), pcm_.size(), FALSE, FALSE);
  }

  std::vector<Word> partial() override { return in_utterance_ ? words() : std::vector<Word>{}; }

  std::vector<Word> end_utterance() override {
    if (!in_utterance_) return {};
    ps_end_utt(decoder_);
    in_utterance_ = false;
    return words();
  }

  std::string_view name() const override { return "pocketsphinx"; }

 private:
  std::vector<Word> words() {
    std::vector<Word> out;
    for (ps_seg_t* seg = ps_seg_iter(decoder_); seg != nullptr; seg = ps_seg_next(seg)) {
      const char* text = ps_seg_word(seg);
      if (text == nullptr || is_filler(text)) continue;
      int first = 0, last = 0;
      ps_seg_frames(seg, &first, &last);
      out.push_back({first / kFramesPerSecond, (last + 1) / kFramesPerSecond, strip_variant(text), 0});
    }
    return out;
  }

  ps_decoder_t* decoder_;
  bool in_utterance_ = false;
  std::vector<int16> pcm_;
};

}  // namespace

std::expected<std::unique_ptr<Recognizer>, std::string> make_pocketsphinx_recognizer(const PocketsphinxModel& model) {
  const std::string hmm = model.acoustic_model.string(), lm = model.language_model.string(),
                    dict = model.dictionary.string();
  std::vector<const char*> argv = {"-hmm", hmm.c_str(), "-lm", lm.c_str(), "-dict", dict.c_str()};
  argv.insert(argv.end(), std::begin(kSearchArgs), std::end(kSearchArgs));
  cmd_ln_t* config = cmd_ln_parse_r(nullptr, ps_args(), static_cast<int>(argv.size()), const_cast<char**>(argv.data()), FALSE);
  if (config == nullptr) return std::unexpected("pocketsphinx rejected its arguments");
  ps_decoder_t* decoder = ps_init(config);
  cmd_ln_free_r(config);  // the decoder keeps its own reference
  if (decoder == nullptr) return std::unexpected("pocketsphinx could not load the model at " + hmm);
  return std::make_unique<PocketsphinxRecognizer>(decoder);
}

}  // namespace vantor
