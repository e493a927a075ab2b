// Batch transcription speed of the pocketsphinx back end: 60 s of espeak-ng
// speech, reported as the real-time factor (processing time / audio time;
// the engine decodes on one thread). Goal: at most 0.3.
#include <benchmark/benchmark.h>

#include <ctime>

#include "audio_file.h"
#include "bindings/vantor_sys/symbol_table.h"
#include "fixtures.h"

namespace {

namespace fs = std::filesystem;

// Spoken four times over below; the speech has to last longer than 60 s for the trim to set the
// length.
constexpr const char* kText =
    "The meeting started at nine. We talked about the new office and the budget for next year. "
    "My friend likes to read books about history and science. The weather is nice today and we will go to the park. "
    "Please send the report to everyone before Friday, and remember to book the room for the review. ";

// Counts every thread of the process, so work the engine hands to other threads is included. 2 s
// and 500000000 ns give 2.5.
double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// Speech synthesis, trimming and engine start-up happen before the loop, so they weigh on neither
// the reported time nor the CPU sum.
void BM_BatchSixtySecondsOfSpeech(benchmark::State& state) {
  vantor::testing::TempDir dir;
  std::string text;
  for (int i = 0; i < 4; ++i) text += kText;
  vantor::testing::make_speech_wav(dir / "long.wav", text, 0.5);
  // Trim to exactly 60 s.
  vantor::testing::run_command({"sox", (dir / "long.wav").string(), (dir / "60s.wav").string(), "trim", "0", "60"});
  const fs::path audio = dir / "60s.wav";
  // Taken from the samples actually read, at 16000 a second: 960000 samples make 60 s.
  const double audio_seconds = static_cast<double>(vantor::read_audio_file(audio)->size()) / 16000.0;

  auto table = tavro::vantor_sys::vantor_symbol_table_load(vantor::testing::shipped_engine_library());
  if (!table) {
    state.SkipWithError(table.error().c_str());
    return;
  }
  VantorConfig cfg{};
  // Fills in the defaults, so it has to come before vantor_init reads the configuration.
  table->vantor_config_init(&cfg);
  void* handle = nullptr;
  if (table->vantor_init(&cfg, &handle) != 0) {
    state.SkipWithError("vantor_init failed");
    return;
  }
  // Named so that the pointer each request takes from it stays valid through the loop.
  const std::string path = audio.string();
  double cpu = 0;
  for (auto _ : state) {
    VantorRunRequest req{path.c_str(), nullptr};
    VantorResponse resp{};
    const double before = process_cpu_seconds();
    const int code = table->vantor_run(handle, &req, &resp, nullptr, nullptr);
    cpu += process_cpu_seconds() - before;
    if (code != 0) state.SkipWithError("vantor_run failed");
    // SkipWithError does not leave the loop body, so the response is released after a failed run
    // too.
    table->vantor_free_response(&resp);
  }
  table->vantor_finalize(handle);
  state.counters["audio_s"] = audio_seconds;
  // CPU seconds per run over seconds of audio: 24 s over two runs of 60 s give 0.2.
  state.counters["rtf_cpu"] = cpu / state.iterations() / audio_seconds;
}

// The count is fixed at two runs. The reported time is wall time, while rtf_cpu rests on CPU time.
BENCHMARK(BM_BatchSixtySecondsOfSpeech)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
