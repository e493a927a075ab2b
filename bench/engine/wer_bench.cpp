// Word error rate of the engine against pocketsphinx called directly, on
// two-voice espeak-ng meetings made when the benchmark was built (clean, with
// pink noise at -20 dB, and one copy at 44.1 kHz stereo). For every file, in
// one run: the engine's batch WER and stream WER (the stream fed in the
// front end's half-second batches as fast as it takes them, reset at every
// endpoint), pocketsphinx's WER with its defaults on the same samples, and
// their ratios. Then the cost per audio second, as real-time factors on one
// core and as ratios against one live pocketsphinx pass with the engine's
// own search settings, and how the engine's splitter cut the sentences.
// With VANTOR_PEER_LIBRARY naming another build of the library (the engine
// before a change), its batch and stream WER and CPU time on the same files,
// in the same run.
// Goals: engine WER / direct WER <= 1.0 on every file; stream within 3
// points of batch; batch real-time factor <= 0.3; stream cost <= 1.1 times
// one live pass; against a peer, pooled WER within 0.5 points of its own.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "audio_file.h"
#include "bindings/vantor_sys/symbol_table.h"
#include "cpu_meter.h"
#include "direct_pocketsphinx.h"
#include "fixtures.h"
#include "library_run.h"
#include "pocketsphinx_recognizer.h"
#include "utterance_splitter.h"
#include "wer_corpus.h"
#include "wer_score.h"

namespace {

using tavro::vantor_sys::VantorEntryPoints;

struct EngineRun {
  std::string text;
  wer::Cost cost;
};

std::string said_in(const wer::CorpusFile& f) {
  std::string out;
  for (const auto& s : f.sentences) out += s.text + " ";
  return out;
}

EngineRun run_batch(const VantorEntryPoints& e, const wer::CorpusFile& f) {
  const wer::BatchReply reply = wer::run_library_batch(e, f.path.string());
  EngineRun run{{}, reply.cost};
  const auto data = nlohmann::json::parse(reply.data);
  for (const auto& s : data["segments"]) run.text += s["text"].get<std::string>() + " ";
  return run;
}

EngineRun run_stream(const VantorEntryPoints& e, const wer::CorpusFile& f) {
  const std::vector<float> samples = wer::read_mono_samples(f);
  const std::size_t batch = static_cast<std::size_t>(f.rate) / 2;  // half a second, 8000 samples at 16 kHz
  EngineRun run;
  wer::CpuMeter meter;  // before the stream's worker starts, so its work counts
  VantorStreamConfig cfg{};
  e.vantor_stream_config_init(&cfg);
  void* handle = nullptr;
  if (e.vantor_stream_create(&cfg, &handle) != 0) throw std::runtime_error("vantor_stream_create failed");
  auto read = [&](bool take_at_endpoint) {
    VantorStreamResultRecord r{};
    if (e.vantor_stream_get_result(handle, &r) != 0) throw std::runtime_error("vantor_stream_get_result failed");
    const bool endpoint = r.is_endpoint != 0;
    if ((endpoint || !take_at_endpoint) && r.text_size > 0) run.text += std::string(r.text, r.text_size) + " ";
    e.vantor_stream_free_result(&r);
    if (endpoint && take_at_endpoint) e.vantor_stream_reset(handle);
  };
  for (std::size_t at = 0; at < samples.size(); at += batch) {
    const auto n = static_cast<std::int32_t>(std::min(batch, samples.size() - at));
    e.vantor_stream_accept_waveform(handle, f.rate, samples.data() + at, n);
    e.vantor_stream_process(handle);
    read(true);
  }
  e.vantor_stream_input_finished(handle);
  e.vantor_stream_process(handle);
  read(false);
  e.vantor_stream_destroy(handle);  // joins the worker, so its instructions are counted
  run.cost = meter.stop();
  return run;
}

// Sentences the splitter cut inside their speech, and utterances found.
struct SplitCount {
  int cut = 0, utterances = 0, sentences = 0;
};

SplitCount split_count(const std::vector<float>& audio, const wer::CorpusFile& f) {
  vantor::UtteranceSplitter splitter;
  auto events = splitter.feed(audio);
  auto last = splitter.finish();
  events.insert(events.end(), last.begin(), last.end());
  SplitCount c;
  c.sentences = static_cast<int>(f.sentences.size());
  for (const auto& ev : events) {
    if (ev.kind == vantor::SplitterEvent::Kind::begin) ++c.utterances;
  }
  for (const auto& s : f.sentences) {
    for (const auto& ev : events) {
      // An utterance that begins inside a sentence's clip (past its first
      // sounds, whose pre-roll reaches back before the clip) cut it.
      const double t = static_cast<double>(ev.sample) / vantor::kEngineSampleRate;
      if (ev.kind == vantor::SplitterEvent::Kind::begin && t > s.start + 0.3 && t < s.end) {
        ++c.cut;
        break;
      }
    }
  }
  return c;
}

double per_second(const wer::Cost& c, double seconds) { return c.cpu_seconds / seconds; }

std::string ratio(double a, double b) {
  char buf[32];
  if (b <= 0) return "n/a";
  std::snprintf(buf, sizeof buf, "%.2f", a / b);
  return buf;
}

}  // namespace

int main() {
  const auto corpus = wer::read_corpus(WER_CORPUS_DIR);
  if (corpus.empty()) {
    std::fprintf(stderr, "no corpus in %s\n", WER_CORPUS_DIR);
    return 1;
  }
  auto table = tavro::vantor_sys::vantor_symbol_table_load(vantor::testing::shipped_engine_library());
  if (!table) {
    std::fprintf(stderr, "%s\n", table.error().c_str());
    return 1;
  }
  const auto loaded_peer = wer::load_peer_library();
  if (!loaded_peer) {
    std::fprintf(stderr, "%s\n", loaded_peer.error().c_str());
    return 1;
  }
  const std::optional<VantorEntryPoints>& peer = *loaded_peer;
  wer::Score peer_batch, peer_stream;
  wer::Cost peer_batch_cost, peer_stream_cost;
  std::vector<std::string> engine_search;
  for (const char* a : vantor::pocketsphinx_search_settings()) engine_search.emplace_back(a);

  std::printf("%-26s %5s %7s %7s %7s %8s %8s %7s %5s\n", "file", "words", "direct", "batch", "stream", "b/direct",
              "s/direct", "s-b pt", "cuts");
  wer::Score all_direct, all_batch, all_stream;
  wer::Cost direct_cost, live_cost, batch_cost, stream_cost;
  double audio_seconds = 0;
  bool instructions = true;
  int cuts = 0, sentences = 0, utterances = 0, files_over = 0;
  double worst_gap = 0;
  // WER_BENCH_FILES=<text> keeps only the files whose label holds it.
  const char* only = std::getenv("WER_BENCH_FILES");
  for (const auto& f : corpus) {
    if (only != nullptr && f.label.find(only) == std::string::npos) continue;
    const auto audio = vantor::read_audio_file(f.path);
    if (!audio) throw std::runtime_error("cannot read " + f.path.string());
    const double seconds = static_cast<double>(audio->size()) / vantor::kEngineSampleRate;
    const std::string said = said_in(f);
    const auto direct = wer::decode_directly(*audio);
    const auto live = wer::decode_directly(*audio, engine_search);
    if (!direct || !live) throw std::runtime_error(direct ? live.error() : direct.error());
    const EngineRun batch = run_batch(*table, f);
    const EngineRun stream = run_stream(*table, f);
    const wer::Score d = wer::score(direct->text, said), b = wer::score(batch.text, said),
                     s = wer::score(stream.text, said);
    const SplitCount split = split_count(*audio, f);
    all_direct += d;
    all_batch += b;
    all_stream += s;
    audio_seconds += seconds;
    for (auto [sum, one] : {std::pair{&direct_cost, &direct->cost}, std::pair{&live_cost, &live->cost},
                            std::pair{&batch_cost, &batch.cost}, std::pair{&stream_cost, &stream.cost}}) {
      sum->cpu_seconds += one->cpu_seconds;
      if (one->instructions && instructions) sum->instructions = sum->instructions.value_or(0) + *one->instructions;
      else instructions = false;
    }
    if (peer) {
      const EngineRun pb = run_batch(*peer, f), ps = run_stream(*peer, f);
      peer_batch += wer::score(pb.text, said);
      peer_stream += wer::score(ps.text, said);
      peer_batch_cost.cpu_seconds += pb.cost.cpu_seconds;
      peer_stream_cost.cpu_seconds += ps.cost.cpu_seconds;
    }
    cuts += split.cut;
    sentences += split.sentences;
    utterances += split.utterances;
    if (b.rate() > d.rate() || s.rate() > d.rate()) ++files_over;
    worst_gap = std::max(worst_gap, 100 * (s.rate() - b.rate()));
    std::printf("%-26s %5zu %6.1f%% %6.1f%% %6.1f%% %8s %8s %+7.1f %2d/%-2d\n", f.label.c_str(), d.said, 100 * d.rate(),
                100 * b.rate(), 100 * s.rate(), ratio(b.rate(), d.rate()).c_str(), ratio(s.rate(), d.rate()).c_str(),
                100 * (s.rate() - b.rate()), split.cut, split.sentences);
    if (std::getenv("WER_BENCH_VERBOSE") != nullptr)
      std::printf("  said:   %s\n  direct: %s\n  batch:  %s\n  stream: %s\n", said.c_str(), direct->text.c_str(),
                  batch.text.c_str(), stream.text.c_str());
    std::fflush(stdout);
  }
  std::printf("%-26s %5zu %6.1f%% %6.1f%% %6.1f%% %8s %8s %+7.1f %2d/%-2d\n", "pooled", all_direct.said,
              100 * all_direct.rate(), 100 * all_batch.rate(), 100 * all_stream.rate(),
              ratio(all_batch.rate(), all_direct.rate()).c_str(), ratio(all_stream.rate(), all_direct.rate()).c_str(),
              100 * (all_stream.rate() - all_batch.rate()), cuts, sentences);
  if (peer)
    std::printf("peer library: pooled batch %.1f%%, stream %.1f%%; ours minus peer: batch %+.1f, stream %+.1f points; "
                "CPU time against the peer: batch %s, stream %s\n",
                100 * peer_batch.rate(), 100 * peer_stream.rate(), 100 * (all_batch.rate() - peer_batch.rate()),
                100 * (all_stream.rate() - peer_stream.rate()),
                ratio(batch_cost.cpu_seconds, peer_batch_cost.cpu_seconds).c_str(),
                ratio(stream_cost.cpu_seconds, peer_stream_cost.cpu_seconds).c_str());
  std::printf("files where the engine is worse than pocketsphinx direct: %d of %zu; largest stream-batch gap %+.1f points\n",
              files_over, corpus.size(), worst_gap);
  std::printf("splitter: %d utterances for %d sentences, %d sentences cut inside their speech\n", utterances, sentences,
              cuts);
  std::printf("real-time factor (CPU s per audio s, %.0f s of audio): direct %.3f, live pass with engine settings %.3f, "
              "batch %.3f, stream %.3f\n",
              audio_seconds, per_second(direct_cost, audio_seconds), per_second(live_cost, audio_seconds),
              per_second(batch_cost, audio_seconds), per_second(stream_cost, audio_seconds));
  std::printf("CPU time against one live pass with the engine's settings: batch %s, stream %s; against direct: batch %s, stream %s\n",
              ratio(batch_cost.cpu_seconds, live_cost.cpu_seconds).c_str(),
              ratio(stream_cost.cpu_seconds, live_cost.cpu_seconds).c_str(),
              ratio(batch_cost.cpu_seconds, direct_cost.cpu_seconds).c_str(),
              ratio(stream_cost.cpu_seconds, direct_cost.cpu_seconds).c_str());
  if (instructions && live_cost.instructions)
    std::printf("instructions against one live pass with the engine's settings: batch %s, stream %s; against direct: batch %s, stream %s\n",
                ratio(static_cast<double>(*batch_cost.instructions), static_cast<double>(*live_cost.instructions)).c_str(),
                ratio(static_cast<double>(*stream_cost.instructions), static_cast<double>(*live_cost.instructions)).c_str(),
                ratio(static_cast<double>(*batch_cost.instructions), static_cast<double>(*direct_cost.instructions)).c_str(),
                ratio(static_cast<double>(*stream_cost.instructions), static_cast<double>(*direct_cost.instructions)).c_str());
  else
    std::printf("instructions: not counted (the kernel does not let this process count them)\n");
  return 0;
}
