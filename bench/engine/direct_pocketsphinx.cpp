/*
 * Feeds the recording to one decoder block by block, closes an utterance when the speech flag
 * drops after speech, and joins the non-empty hypotheses with spaces. The meter covers feeding and
 * decoding, but not model loading or sample conversion.
 */
#include "direct_pocketsphinx.h"

#include <pocketsphinx.h>

#include <algorithm>
#include <cmath>

#include "model_files.h"

namespace wer {

std::expected<DirectRun, std::string> decode_directly(const std::vector<float>& samples,
                                                      const std::vector<std::string>& extra_args) {
  const vantor::PocketsphinxModel model = vantor::debian_english_model();
  const std::string hmm = model.acoustic_model.string(), lm = model.language_model.string(),
                    dict = model.dictionary.string();
  // These are borrowed pointers: the strings above and `extra_args` must outlive the parse.
  std::vector<const char*> argv = {"-hmm", hmm.c_str(), "-lm", lm.c_str(), "-dict", dict.c_str(), "-logfn", "/dev/null"};
  for (const auto& a : extra_args) argv.push_back(a.c_str());
  cmd_ln_t* config = cmd_ln_parse_r(nullptr, ps_args(), static_cast<int>(argv.size()), const_cast<char**>(argv.data()), FALSE);
  if (config == nullptr) return std::unexpected("pocketsphinx rejected its arguments");
  ps_decoder_t* ps = ps_init(config);
  // The decoder holds its own reference to the configuration, so ours is dropped whether or not
  // ps_init succeeded.
  cmd_ln_free_r(config);
  if (ps == nullptr) return std::unexpected("pocketsphinx could not load its model");

  std::vector<int16> pcm(samples.size());
  // Clamping first keeps the product within 16 bits: 1.0 and 2.0 both give 32767, -1.0 gives
  // -32767.
  std::transform(samples.begin(), samples.end(), pcm.begin(),
                 [](float s) { return static_cast<int16>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f)); });
  DirectRun run;
  auto take_hypothesis = [&] {
    int32 score = 0;
    if (const char* hyp = ps_get_hyp(ps, &score); hyp != nullptr && *hyp != '\0') {
      if (!run.text.empty()) run.text += ' ';
      run.text += hyp;
    }
  };
  CpuMeter meter;
  constexpr std::size_t kRead = 2048;
  ps_start_utt(ps);
  bool started = false;
  for (std::size_t at = 0; at < pcm.size(); at += kRead) {
    ps_process_raw(ps, pcm.data() + at, std::min(kRead, pcm.size() - at), FALSE, FALSE);
    const bool in_speech = ps_get_in_speech(ps) != 0;
    if (in_speech && !started) started = true;
    // Silence before any speech leaves the utterance open. The hypothesis is read after the
    // utterance ends, when it is final, and before the next start discards it.
    if (!in_speech && started) {
      ps_end_utt(ps);
      take_hypothesis();
      ps_start_utt(ps);
      started = false;
    }
  }
  // One utterance is still open here, even for empty input; its text is kept only if speech was
  // under way.
  ps_end_utt(ps);
  if (started) take_hypothesis();
  run.cost = meter.stop();
  ps_free(ps);
  return run;
}

}  // namespace wer
