// Long recordings through a batch run: peak resident memory and wall time
// of one vantor_run on 10 minutes and on 2 hours of a meeting, at 48 kHz
// stereo (as the recorder writes it) and at 16 kHz mono (the front end's
// converted form), each run in a process of its own so that its peak is its
// own. Beside each, "decode alone": the engine's recogniser and splitter in
// another process given the same recording's 16 kHz samples from memory,
// timed around their work only; and the time from the run's start to its
// first utterance (decoding starts at once when the file is read in
// blocks). The inputs are the word-error-rate corpus's us-gbf3-clean
// meeting repeated, made with sox when the benchmark runs, in a temporary
// folder (about 2 GB). With VANTOR_PEER_LIBRARY naming another build of the
// library (the engine before a change), its runs go beside ours. Each
// process runs on a core of its own (taskset): on one core the engine hears
// a recording with one worker, whose memory is what this measures
// (pool_bench measures the pool of workers on every core). The cores of a
// virtual machine can differ by half in speed on the same work, so the run
// and its decode alone are timed twice, the second time on each other's
// core, and wall/alone is the geometric mean of the two ratios.
// LONG_BENCH_MINUTES="<short>,<long>" changes the two lengths (10,120).
// Goals: peak for the long recording <= 1.1 x that for the short one, in
// each form; wall <= 1.05 x decode alone.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio_file.h"
#include "batch_hearing.h"
#include "bindings/vantor_sys/symbol_table.h"
#include "child_process.h"
#include "cpu_meter.h"
#include "engine_setup.h"
#include "fixtures.h"
#include "transcriber.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// --- in a child process -------------------------------------------------

struct FirstUtterance {
  Clock::time_point started;
  double seconds = -1;
};

int run_engine(const char* library, const char* wav) {
  auto e = tavro::vantor_sys::vantor_symbol_table_load(library);
  if (!e) {
    std::fprintf(stderr, "%s\n", e.error().c_str());
    return 1;
  }
  VantorConfig cfg{};
  e->vantor_config_init(&cfg);
  void* handle = nullptr;
  if (e->vantor_init(&cfg, &handle) != 0) return 1;
  VantorRunRequest req{wav, nullptr};
  VantorResponse resp{};
  const double cpu = wer::process_cpu_seconds();
  FirstUtterance first{Clock::now()};
  auto log = [](int32_t, const char* text, void* user) {
    auto* f = static_cast<FirstUtterance*>(user);
    if (f->seconds < 0 && std::strncmp(text, "utterance ", 10) == 0) f->seconds = since(f->started);
  };
  const int code = e->vantor_run(handle, &req, &resp, log, &first);
  const double wall = since(first.started);
  const double used = wer::process_cpu_seconds() - cpu;
  e->vantor_free_response(&resp);
  e->vantor_finalize(handle);
  std::printf("wall %.3f cpu %.3f first %.3f\n", wall, used, first.seconds);
  return code == 0 ? 0 : 1;
}

int run_decode_alone(const char* wav) {
  const auto samples = vantor::read_audio_file(wav);
  auto setup = vantor::make_engine_setup(vantor::EngineRequest{});
  if (!samples || !setup) return 1;
  const double cpu = wer::process_cpu_seconds();
  const auto started = Clock::now();
  // The batch run's own splitter: the same utterances as the run decodes.
  vantor::Transcriber t(*setup->recognizer, nullptr, vantor::kBatchSplitter, vantor::SpeakerSettings{});
  for (std::size_t at = 0; at < samples->size(); at += vantor::kEngineSampleRate / 2)
    t.push(std::span(*samples).subspan(at, std::min<std::size_t>(vantor::kEngineSampleRate / 2, samples->size() - at)));
  t.finish();
  std::printf("wall %.3f cpu %.3f first -1\n", since(started), wer::process_cpu_seconds() - cpu);
  return 0;
}

// --- in the benchmark ----------------------------------------------------

struct Measured {
  double wall = 0, cpu = 0, first = -1;  // of the measured work
  long peak_kib = 0;                     // of the whole process
};

// Starts this program again with `args` on one CPU; the result is read when it ends.
class Child {
 public:
  Child(int cpu, std::vector<std::string> args) : process_(with_program(cpu, std::move(args))) {}
  Measured wait() {
    const auto ended = process_.wait();
    Measured m;
    // The engine writes lines of its own to the standard output: ours is the last.
    const auto line = ended.out.rfind("wall ");
    if (!ended.ok || line == std::string::npos ||
        std::sscanf(ended.out.c_str() + line, "wall %lf cpu %lf first %lf", &m.wall, &m.cpu, &m.first) != 3)
      throw std::runtime_error("a measured run failed: " + ended.out);
    m.peak_kib = ended.peak_kib;
    return m;
  }

 private:
  static std::vector<std::string> with_program(int cpu, std::vector<std::string> args) {
    args.insert(args.begin(), {"/usr/bin/taskset", "-c", std::to_string(cpu), wer::this_program().string()});
    return args;
  }
  wer::ChildProcess process_;
};

void sox(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"sox"};
  argv.insert(argv.end(), args.begin(), args.end());
  if (vantor::testing::run_command(argv) != 0) throw std::runtime_error("sox failed");
}

struct Input {
  std::string label;
  fs::path wav;
  int minutes;
  bool stereo48k;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--engine") == 0) return run_engine(argv[2], argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "--decode") == 0) return run_decode_alone(argv[2]);
  try {
    int minutes[2] = {10, 120};
    if (const char* m = std::getenv("LONG_BENCH_MINUTES")) std::sscanf(m, "%d,%d", &minutes[0], &minutes[1]);
    const fs::path meeting = fs::path(WER_CORPUS_DIR) / "us-gbf3-clean.wav";
    vantor::testing::TempDir dir;
    std::vector<Input> inputs;
    for (int m : minutes) {
      const fs::path mono = dir / ("meeting-" + std::to_string(m) + "min-16k-mono.wav");
      const fs::path stereo = dir / ("meeting-" + std::to_string(m) + "min-48k-stereo.wav");
      // Enough copies of the meeting (about 55 s) for the length, cut to it.
      sox({meeting.string(), mono.string(), "repeat", std::to_string(m * 60 / 50 + 1), "trim", "0", std::to_string(m * 60)});
      sox({mono.string(), "-r", "48000", "-c", "2", stereo.string()});
      inputs.push_back({std::to_string(m) + " min 16 kHz mono", mono, m, false});
      inputs.push_back({std::to_string(m) + " min 48 kHz stereo", stereo, m, true});
    }
    const std::vector<int> cpus = wer::usable_cpus();
    auto cpu = [&](std::size_t i) { return cpus[i % cpus.size()]; };
    const std::string ours = vantor::testing::shipped_engine_library().string();
    const char* peer = std::getenv("VANTOR_PEER_LIBRARY");
    const bool with_peer = peer != nullptr && *peer != '\0';
    std::printf("%-22s %9s %8s %8s %11s %10s %8s", "input", "peak MiB", "wall s", "cpu s", "wall/alone", "cpu/alone", "first s");
    if (with_peer) std::printf(" | %9s %8s %8s %8s", "peer MiB", "wall s", "cpu s", "first s");
    std::printf("\n");
    std::vector<Measured> measured, peers;
    for (const Input& in : inputs) {
      // The run and its peers side by side, so that the machine's load
      // weighs on each alike.
      Child run(cpu(0), {"--engine", ours, in.wav.string()});
      Child alone(cpu(1), {"--decode", in.wav.string()});
      std::optional<Child> other;
      if (with_peer) other.emplace(cpu(2), std::vector<std::string>{"--engine", peer, in.wav.string()});
      const Measured m = run.wait(), a = alone.wait();
      Child run_swapped(cpu(1), {"--engine", ours, in.wav.string()});
      Child alone_swapped(cpu(0), {"--decode", in.wav.string()});
      const Measured ms = run_swapped.wait(), as = alone_swapped.wait();
      measured.push_back(m);
      std::printf("%-22s %9.1f %8.1f %8.1f %11.3f %10.3f %8.2f", in.label.c_str(), m.peak_kib / 1024.0, m.wall, m.cpu,
                  std::sqrt(m.wall / a.wall * (ms.wall / as.wall)), std::sqrt(m.cpu / a.cpu * (ms.cpu / as.cpu)), m.first);
      if (other) {
        const Measured p = other->wait();
        peers.push_back(p);
        std::printf(" | %9.1f %8.1f %8.1f %8.2f", p.peak_kib / 1024.0, p.wall, p.cpu, p.first);
      }
      std::printf("\n");
      std::fflush(stdout);
    }
    for (std::size_t form = 0; form < 2; ++form) {
      const auto& s = measured[form], & l = measured[form + 2];
      std::printf("peak %d min / %d min, %s: %.3f", minutes[1], minutes[0], inputs[form].stereo48k ? "48 kHz stereo" : "16 kHz mono",
                  static_cast<double>(l.peak_kib) / static_cast<double>(s.peak_kib));
      if (!peers.empty())
        std::printf(" (peer %.3f, ours / peer at %d min %.3f)",
                    static_cast<double>(peers[form + 2].peak_kib) / static_cast<double>(peers[form].peak_kib), minutes[1],
                    static_cast<double>(l.peak_kib) / static_cast<double>(peers[form + 2].peak_kib));
      std::printf("\n");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "long_recording_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
