// Batch transcription of an hour on a pool of workers against one worker:
// one vantor_run of the shipped library over an hour of the word corpus's
// meetings (joined with sox when the benchmark is built), in a process of
// its own under taskset: on one core, where the engine hears it with one
// worker as it did before it had a pool; on two cores; on every core this
// benchmark may use. Each row gives the workers the engine chose, wall and
// CPU time, peak resident memory, and the word error rate over the whole
// hour, against the one-core run. POOL_BENCH_MINUTES=<n> hears only the
// first n minutes (whole sentences).
// Goals: wall <= 0.6 x one worker's on two cores and <= 0.2 x on eight;
// word error rate within 0.5 points of one worker's; peak <= 1.5 x.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bindings/vantor_sys/symbol_table.h"
#include "child_process.h"
#include "cpu_meter.h"
#include "fixtures.h"
#include "wer_corpus.h"
#include "wer_score.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// --- in a child process -------------------------------------------------

int run_engine(const char* library, const char* wav, const char* json) {
  auto e = tavro::vantor_sys::vantor_symbol_table_load(library);
  if (!e) {
    std::fprintf(stderr, "%s\n", e.error().c_str());
    return 1;
  }
  VantorConfig cfg{};
  e->vantor_config_init(&cfg);
  void* handle = nullptr;
  if (e->vantor_init(&cfg, &handle) != 0) return 1;
  VantorRunRequest req{wav, json};
  VantorResponse resp{};
  int workers = 0;
  auto log = [](int32_t, const char* text, void* user) {
    if (std::strncmp(text, "run workers=", 12) == 0) *static_cast<int*>(user) = std::atoi(text + 12);
  };
  const double cpu = wer::process_cpu_seconds();
  const auto started = Clock::now();
  const int code = e->vantor_run(handle, &req, &resp, log, &workers);
  const double wall = std::chrono::duration<double>(Clock::now() - started).count();
  const double used = wer::process_cpu_seconds() - cpu;
  e->vantor_free_response(&resp);
  e->vantor_finalize(handle);
  std::printf("wall %.3f cpu %.3f workers %d\n", wall, used, workers);
  return code == 0 ? 0 : 1;
}

// --- in the benchmark ----------------------------------------------------

struct Measured {
  double wall = 0, cpu = 0;
  int workers = 0;
  long peak_kib = 0;
  wer::Score score;
};

std::string cpu_list(const std::vector<int>& cpus) {
  std::string out;
  for (int c : cpus) out += (out.empty() ? "" : ",") + std::to_string(c);
  return out;
}

Measured measure(const std::vector<int>& cpus, const std::string& library, const fs::path& wav, const fs::path& json,
                 const std::string& said) {
  wer::ChildProcess child({"/usr/bin/taskset", "-c", cpu_list(cpus), wer::this_program().string(), "--engine", library,
                           wav.string(), json.string()});
  const auto ended = child.wait();
  Measured m;
  // The engine writes lines of its own to the standard output: ours is the last.
  const auto line = ended.out.rfind("wall ");
  if (!ended.ok || line == std::string::npos ||
      std::sscanf(ended.out.c_str() + line, "wall %lf cpu %lf workers %d", &m.wall, &m.cpu, &m.workers) != 3)
    throw std::runtime_error("a measured run failed: " + ended.out);
  m.peak_kib = ended.peak_kib;
  std::ifstream in(json);
  const auto data = nlohmann::json::parse(in);
  std::string heard;
  for (const auto& s : data["segments"]) heard += s["text"].get<std::string>() + " ";
  m.score = wer::score(heard, said);
  return m;
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five;
  in >> one >> five;
  return one + " " + five;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--engine") == 0) return run_engine(argv[2], argv[3], argv[4]);
  try {
    const auto corpus = wer::read_corpus(LONG_CORPUS_DIR);
    if (corpus.empty()) throw std::runtime_error(std::string("no recording in ") + LONG_CORPUS_DIR);
    wer::CorpusFile file = corpus.front();
    vantor::testing::TempDir dir;
    if (const char* m = std::getenv("POOL_BENCH_MINUTES")) {
      // Up to the last sentence that ends in time, and the pause after it.
      const double limit = std::atof(m) * 60;
      double end = 0;
      std::vector<wer::Sentence> kept;
      for (const auto& s : file.sentences)
        if (s.end <= limit) kept.push_back(s), end = s.end;
      const fs::path cut = dir / "cut.wav";
      if (vantor::testing::run_command({"sox", file.path.string(), cut.string(), "trim", "0", std::to_string(end + 0.5)}) != 0)
        throw std::runtime_error("sox could not cut the recording");
      file.path = cut;
      file.sentences = std::move(kept);
    }
    std::string said;
    for (const auto& s : file.sentences) said += s.text + " ";

    const std::vector<int> cpus = wer::usable_cpus();
    struct Row {
      std::string label;
      std::vector<int> cpus;
    };
    std::vector<Row> rows = {{"one core", {cpus.front()}}};
    if (cpus.size() >= 2) rows.push_back({"two cores", {cpus[0], cpus[1]}});
    if (cpus.size() > 2) rows.push_back({std::to_string(cpus.size()) + " cores", cpus});

    const std::string library = vantor::testing::shipped_engine_library().string();
    std::printf("%.0f s of audio, %zu words; load average before: %s\n", file.sentences.back().end, wer::normalised_words(said).size(),
                load_average().c_str());
    std::printf("%-10s %7s %8s %11s %8s %9s %11s %6s %9s\n", "cores", "workers", "wall s", "wall/one", "cpu s", "peak MiB",
                "peak/one", "WER", "WER-one");
    std::vector<Measured> measured;
    for (const Row& row : rows) {
      const Measured m = measure(row.cpus, library, file.path, dir / "out.json", said);
      measured.push_back(m);
      const Measured& one = measured.front();
      std::printf("%-10s %7d %8.1f %11.3f %8.1f %9.1f %11.3f %5.1f%% %+9.2f\n", row.label.c_str(), m.workers, m.wall,
                  m.wall / one.wall, m.cpu, m.peak_kib / 1024.0, static_cast<double>(m.peak_kib) / one.peak_kib,
                  100 * m.score.rate(), 100 * (m.score.rate() - one.score.rate()));
      std::fflush(stdout);
    }
    std::printf("load average after: %s\n", load_average().c_str());
    std::printf("goals: wall <= 0.6 x one core's on two cores, <= 0.2 x on eight; WER within 0.5 points; peak <= 1.5 x\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pool_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
