// Telling speakers apart, on espeak-ng meetings made when the benchmark was
// built: the word-error-rate corpus's two-voice meetings, two meetings of two
// voices of one family and gender, and one of three voices, each clean and in
// pink noise at -20 dB. For every file, in one run, through the built
// library's batch entry points: the diarization error rate (missed speech,
// false alarm and confusion over speech time, 0.25 s collar at each
// reference turn's edges) of its diarization turns and the speaker count
// found, with num_speakers unset and with it set to the true count; the same
// rate for the baseline that gives every turn speaker 0; whether the words
// are those of a run that keeps one speaker (the speaker stage changes no
// word). With VANTOR_PEER_LIBRARY naming another build of the library (the
// engine before its speaker stage), its batch CPU time beside ours.
// Then how the stopping rule was chosen: the engine's speaker stage alone
// (no recogniser) over the same files with other clustering, change and
// short-turn settings, and a stream's labelling one utterance at a time with
// other live penalties: the pooled rate, the worst file and the files whose
// count comes out right, the shipped settings' row marked among them.
// Goals: rate <= 10 % on every file of different voices, <= 20 % on the
// same-family files; the right count on every file unset, the exact count
// set; the same words; batch CPU <= 1.1 x the peer's.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio_file.h"
#include "bindings/vantor_sys/symbol_table.h"
#include "cpu_meter.h"
#include "diarization_score.h"
#include "engine_setup.h"
#include "fixtures.h"
#include "library_run.h"
#include "model_files.h"
#include "transcriber.h"
#include "wer_corpus.h"

namespace {

using tavro::vantor_sys::VantorEntryPoints;
using wer::SpeakerTurn;

struct BatchRun {
  std::vector<SpeakerTurn> turns;
  int speakers = 0;
  std::string words;
  wer::Cost cost;
};

// num_speakers 0 leaves the engine's default (find out).
BatchRun run_batch(const VantorEntryPoints& e, const wer::CorpusFile& f, int num_speakers) {
  const wer::BatchReply reply = wer::run_library_batch(e, f.path.string(), [&](VantorConfig& c) {
    if (num_speakers != 0) c.num_speakers = num_speakers;
  });
  BatchRun run;
  run.cost = reply.cost;
  const auto data = nlohmann::json::parse(reply.data);
  for (const auto& s : data["segments"])
    for (const auto& w : s["words"]) run.words += w["text"].get<std::string>() + " ";
  const auto diarization = nlohmann::json::parse(reply.diarization);
  run.speakers = diarization["speakers"];
  for (const auto& t : diarization["turns"]) run.turns.push_back({t["start"], t["end"], t["speaker"]});
  return run;
}

// Where each sentence is heard: its clip, trimmed to its sound (10 ms frames
// louder than -40 dB) in the clean recording of the same meeting.
std::vector<SpeakerTurn> reference_turns(const wer::CorpusFile& f, const std::vector<wer::CorpusFile>& all) {
  const wer::CorpusFile* clean = &f;
  std::string twin = f.label;
  if (const auto at = twin.find("-noise20"); at != std::string::npos) twin.replace(at, 8, "-clean");
  for (const auto& g : all)
    if (g.label == twin) clean = &g;
  const auto audio = vantor::read_audio_file(clean->path);
  if (!audio) throw std::runtime_error("cannot read " + clean->path.string());
  auto loud = [&](std::size_t frame) {
    double sum = 0;
    for (std::size_t i = frame * 160; i < std::min(audio->size(), frame * 160 + 160); ++i) sum += double((*audio)[i]) * (*audio)[i];
    return std::sqrt(sum / 160) > 0.01;
  };
  std::vector<SpeakerTurn> turns;
  for (const auto& s : f.sentences) {
    auto first = static_cast<std::size_t>(s.start * 100), last = static_cast<std::size_t>(s.end * 100);
    while (first < last && !loud(first)) ++first;
    while (last > first && !loud(last - 1)) --last;
    turns.push_back({first / 100.0, last / 100.0, s.voice});
  }
  return turns;
}

int voices_of(const wer::CorpusFile& f) {
  int n = 0;
  for (const auto& s : f.sentences) n = std::max(n, s.voice + 1);
  return n;
}

bool same_family(const wer::CorpusFile& f) { return f.label.rfind("same-", 0) == 0; }

std::vector<SpeakerTurn> as_one_speaker(std::vector<SpeakerTurn> turns) {
  for (auto& t : turns) t.speaker = 0;
  return turns;
}

std::string percent(double v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%5.1f%%", 100 * v);
  return buf;
}

// The speaker stage without a recogniser: the back end's voice features, the
// splitter's utterances and their stretches, labelled with other settings.
class VoiceOnly final : public vantor::Recognizer {
 public:
  explicit VoiceOnly(const vantor::Recognizer& real) : real_(real) {}
  void begin_input() override {}
  void begin_utterance() override {}
  void feed(std::span<const float>) override {}
  std::vector<vantor::Word> partial() override { return {}; }
  std::vector<vantor::Word> end_utterance() override { return {}; }
  std::string_view name() const override { return "voice only"; }
  std::unique_ptr<vantor::VoiceFeatures> voice_features() const override { return real_.voice_features(); }
  // Only this benchmark's one transcriber hears with it, never a pool.
  vantor::RecognizerMaker maker() const override {
    return [] { return std::unexpected<std::string>("the voice-only stand-in is not shared out"); };
  }

 private:
  const vantor::Recognizer& real_;
};

struct Heard {
  std::vector<vantor::Stretch> stretches;
  std::vector<double> floor;  // after the whole recording, as a batch run labels it
  // Each utterance's stretches [first, last) and the floor a stream labels it with.
  struct Utterance {
    std::size_t first, last;
    std::vector<double> floor;
  };
  std::vector<Utterance> utterances;
};

Heard hear_voices(const vantor::Recognizer& real, const std::vector<float>& audio, const vantor::SpeakerSettings& settings) {
  VoiceOnly voice(real);
  vantor::Transcriber t(voice, voice.voice_features(), vantor::SplitterSettings{}, settings);
  Heard h;
  auto keep = [&](std::vector<vantor::HeardUtterance> ended) {
    for (auto& u : ended) {
      const std::size_t first = h.stretches.size();
      for (auto& s : u.stretches) h.stretches.push_back(std::move(s));
      h.utterances.push_back({first, h.stretches.size(), t.floor()});
    }
  };
  for (std::size_t at = 0; at < audio.size(); at += 8000)
    keep(t.push(std::span(audio).subspan(at, std::min<std::size_t>(8000, audio.size() - at))));
  keep(t.finish());
  h.floor = t.floor();
  return h;
}

std::vector<SpeakerTurn> turns_of(const std::vector<vantor::Stretch>& stretches) {
  std::vector<SpeakerTurn> turns;
  for (const auto& s : stretches) turns.push_back({s.begin / 16000.0, s.end / 16000.0, s.speaker});
  return turns;
}

struct Audio {
  const wer::CorpusFile* file;
  std::vector<float> samples;
  std::vector<SpeakerTurn> reference;
};

struct Swept {
  wer::DiarizationScore pooled;
  double worst = 0;
  int right = 0;  // files whose speaker count is the true one
};

// Scores one setting over every file: `label` gives a file's stretches labelled.
Swept sweep(const std::vector<Audio>& audio, const std::vector<Heard>& heard,
            const std::function<std::vector<vantor::Stretch>(const Heard&)>& label) {
  Swept r;
  for (std::size_t i = 0; i < audio.size(); ++i) {
    const auto stretches = label(heard[i]);
    const auto d = wer::score_diarization(audio[i].reference, turns_of(stretches));
    r.pooled.speech += d.speech;
    r.pooled.missed += d.missed;
    r.pooled.false_alarm += d.false_alarm;
    r.pooled.confusion += d.confusion;
    r.worst = std::max(r.worst, d.rate());
    int found = 0;
    for (const auto& st : stretches) found = std::max(found, st.speaker + 1);
    r.right += found == voices_of(*audio[i].file);
  }
  return r;
}

}  // namespace

int main() {
  std::vector<wer::CorpusFile> corpus = wer::read_corpus(WER_CORPUS_DIR);
  const auto extra = wer::read_corpus(SPEAKER_CORPUS_DIR);
  corpus.insert(corpus.end(), extra.begin(), extra.end());
  if (corpus.empty()) {
    std::fprintf(stderr, "no corpus in %s or %s\n", WER_CORPUS_DIR, SPEAKER_CORPUS_DIR);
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
  const char* only = std::getenv("SPEAKER_BENCH_FILES");  // keeps only the files whose label holds it

  std::printf("%-30s %6s %6s %6s %6s %5s | %6s %5s | %6s | %5s %s\n", "file", "DER", "miss", "fa", "conf", "found",
              "DERset", "found", "all-0", "words", peer ? "cpu/peer" : "");
  double cpu = 0, peer_cpu = 0;
  int right_unset = 0, right_set = 0, files = 0, over_goal = 0, words_changed = 0;
  wer::DiarizationScore pooled, pooled_set, pooled_zero;
  std::vector<const wer::CorpusFile*> chosen;
  for (const auto& f : corpus) {
    if (only != nullptr && f.label.find(only) == std::string::npos) continue;
    chosen.push_back(&f);
    const auto reference = reference_turns(f, corpus);
    const int voices = voices_of(f);
    const BatchRun unset = run_batch(*table, f, 0);
    const BatchRun set = run_batch(*table, f, voices);
    const BatchRun one = run_batch(*table, f, 1);
    const auto d = wer::score_diarization(reference, unset.turns);
    const auto ds = wer::score_diarization(reference, set.turns);
    const auto d0 = wer::score_diarization(reference, as_one_speaker(unset.turns));
    for (auto [sum, one_score] : {std::pair{&pooled, &d}, std::pair{&pooled_set, &ds}, std::pair{&pooled_zero, &d0}}) {
      sum->speech += one_score->speech;
      sum->missed += one_score->missed;
      sum->false_alarm += one_score->false_alarm;
      sum->confusion += one_score->confusion;
    }
    ++files;
    right_unset += unset.speakers == voices;
    right_set += set.speakers == voices;
    const bool same_words = unset.words == one.words && set.words == one.words;
    words_changed += !same_words;
    over_goal += d.rate() > (same_family(f) ? 0.20 : 0.10);
    cpu += unset.cost.cpu_seconds;
    std::string peer_ratio;
    if (peer) {
      const BatchRun p = run_batch(*peer, f, 0);
      peer_cpu += p.cost.cpu_seconds;
      char buf[16];
      std::snprintf(buf, sizeof buf, "%.2f", unset.cost.cpu_seconds / p.cost.cpu_seconds);
      peer_ratio = buf;
    }
    std::printf("%-30s %s %s %s %s %2d/%-2d | %s %2d/%-2d | %s | %5s %s\n", f.label.c_str(), percent(d.rate()).c_str(),
                percent(d.missed / d.speech).c_str(), percent(d.false_alarm / d.speech).c_str(),
                percent(d.confusion / d.speech).c_str(), unset.speakers, voices, percent(ds.rate()).c_str(), set.speakers,
                voices, percent(d0.rate()).c_str(), same_words ? "same" : "DIFF", peer_ratio.c_str());
    std::fflush(stdout);
  }
  std::printf("%-30s %s %s %s %s %5s | %s %5s | %s |\n", "pooled", percent(pooled.rate()).c_str(),
              percent(pooled.missed / pooled.speech).c_str(), percent(pooled.false_alarm / pooled.speech).c_str(),
              percent(pooled.confusion / pooled.speech).c_str(), "", percent(pooled_set.rate()).c_str(), "",
              percent(pooled_zero.rate()).c_str());
  std::printf("files over their goal: %d of %d; right count unset %d of %d, set %d of %d; files whose words changed: %d\n",
              over_goal, files, right_unset, files, right_set, files, words_changed);
  if (peer) std::printf("batch CPU against the peer library: %.3f (%.1f s against %.1f s)\n", cpu / peer_cpu, cpu, peer_cpu);

  // How the stopping rule and the short-turn length were chosen.
  auto request = vantor::EngineRequest{};
  auto setup = vantor::make_engine_setup(request);
  if (!setup) {
    std::fprintf(stderr, "%s\n", setup.error().reason.c_str());
    return 1;
  }
  std::vector<Audio> audio;
  for (const auto* f : chosen) audio.push_back({f, *vantor::read_audio_file(f->path), reference_turns(*f, corpus)});
  // The shipped values are among those tried, so their row is a measured one.
  const vantor::SpeakerSettings shipped;
  auto mark = [](bool is_shipped) { return is_shipped ? "  <- shipped" : ""; };
  std::printf("\nthe speaker stage alone (stretch times, no recogniser): pooled rate, worst file, right counts unset\n");
  std::printf("batch runs, all of a recording at once:\n");
  std::printf("%8s %8s %8s | %7s %7s %6s\n", "penalty", "change", "short_s", "pooled", "worst", "right");
  const double penalties[] = {1.0, 1.5, 1.7, 2.0, 2.2, 2.5};
  const double changes[] = {2.0, 2.5, 3.0};
  const double shorts[] = {0.0, 0.3, 0.5};
  const double live_penalties[] = {1.2, 1.5, 1.7, 2.0, 2.2};
  std::vector<Heard> heard_shipped;
  for (double change : changes) {
    vantor::SpeakerSettings base;
    base.change.penalty = change;
    std::vector<Heard> heard;
    for (const auto& a : audio) heard.push_back(hear_voices(*setup->recognizer, a.samples, base));
    for (double penalty : penalties) {
      for (double short_s : shorts) {
        vantor::SpeakerSettings s = base;
        s.clustering.penalty = penalty;
        s.merge_short_turns = short_s > 0;
        s.short_turn_s = short_s;
        const Swept r = sweep(audio, heard, [&](const Heard& h) {
          auto stretches = h.stretches;
          vantor::label_recording(stretches, h.floor, s);
          return stretches;
        });
        std::printf("%8.1f %8.1f %8.1f | %s %s %2d/%-2zu%s\n", penalty, change, short_s, percent(r.pooled.rate()).c_str(),
                    percent(r.worst).c_str(), r.right, audio.size(),
                    mark(penalty == shipped.clustering.penalty && change == shipped.change.penalty &&
                         short_s == shipped.short_turn_s && s.merge_short_turns == shipped.merge_short_turns));
        std::fflush(stdout);
      }
    }
    if (change == shipped.change.penalty) heard_shipped = std::move(heard);
  }
  // A stream labels each utterance once, as it becomes final, with only the
  // voice heard so far to go on: its own penalty, at the shipped change and
  // short-turn settings.
  std::printf("streams, one utterance at a time (change %.1f, short_s %.1f):\n", shipped.change.penalty, shipped.short_turn_s);
  std::printf("%8s | %7s %7s %6s\n", "live", "pooled", "worst", "right");
  for (double live : live_penalties) {
    vantor::SpeakerSettings s = shipped;
    s.live_clustering.penalty = live;
    const Swept r = sweep(audio, heard_shipped, [&](const Heard& h) {
      vantor::LiveSpeakers speakers(s);
      std::vector<vantor::Stretch> stretches;
      for (const auto& u : h.utterances) {
        std::vector<vantor::Stretch> one(h.stretches.begin() + static_cast<std::ptrdiff_t>(u.first),
                                         h.stretches.begin() + static_cast<std::ptrdiff_t>(u.last));
        speakers.label(one, u.floor);
        stretches.insert(stretches.end(), one.begin(), one.end());
      }
      return stretches;
    });
    std::printf("%8.1f | %s %s %2d/%-2zu%s\n", live, percent(r.pooled.rate()).c_str(), percent(r.worst).c_str(), r.right,
                audio.size(), mark(live == shipped.live_clustering.penalty));
    std::fflush(stdout);
  }
  return 0;
}
