// Long files heard by the library's pool of workers: the same result as one
// worker, one worker for a short file, and a stop that reaches every worker.
#include <sched.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "library_test_support.h"

namespace vantor::testing {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kToneModel = tone_model().string();

// The CPUs this thread may use, narrowed for a while; the engine gives a run
// as many workers as its caller's thread may use cores (at most eight).
class Affinity {
 public:
  Affinity() {
    CPU_ZERO(&saved_);
    sched_getaffinity(0, sizeof saved_, &saved_);
  }
  ~Affinity() { sched_setaffinity(0, sizeof saved_, &saved_); }
  int cores() const { return CPU_COUNT(&saved_); }
  // Only the first `n` of the saved CPUs.
  void narrow_to(int n) const {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < CPU_SETSIZE && n > 0; ++cpu)
      if (CPU_ISSET(cpu, &saved_)) {
        CPU_SET(cpu, &set);
        --n;
      }
    ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
  }
  void restore() const { ASSERT_EQ(sched_setaffinity(0, sizeof saved_, &saved_), 0); }

 private:
  cpu_set_t saved_;
};

// What a run told its log callback, which the engine's threads call too.
struct RunLog {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> lines;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};

  static void hear(int32_t, const char* text, void* user) {
    auto* log = static_cast<RunLog*>(user);
    if (log->inside.fetch_add(1) != 0) log->overlapped = true;
    {
      std::lock_guard lock(log->mutex);
      log->lines.emplace_back(text);
    }
    log->changed.notify_all();
    log->inside.fetch_sub(1);
  }
  // Waits until a line starting with `prefix` was logged.
  void wait_for(const std::string& prefix) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] {
      for (const auto& l : lines)
        if (l.rfind(prefix, 0) == 0) return true;
      return false;
    });
  }
  // The number in the "run workers=" line, or -1.
  int workers() {
    std::lock_guard lock(mutex);
    for (const auto& l : lines)
      if (l.rfind("run workers=", 0) == 0) return std::stoi(l.substr(12));
    return -1;
  }
};

std::size_t thread_count() {
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

// Whether this process is back to `count` threads before `deadline`.
bool threads_back_to(std::size_t count, Clock::time_point deadline) {
  for (;;) {
    if (thread_count() <= count) return true;
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

struct RunResult {
  int code = -100;
  std::string data, diarization;
};

RunResult run_with_log(void* handle, const std::filesystem::path& audio, RunLog& log) {
  const std::string path = audio.string();
  VantorRunRequest req{path.c_str(), nullptr};
  VantorResponse resp{};
  RunResult out;
  out.code = engine().vantor_run(handle, &req, &resp, RunLog::hear, &log);
  if (resp.data) out.data.assign(resp.data, resp.data_size);
  if (resp.diarization) out.diarization.assign(resp.diarization, resp.diarization_size);
  engine().vantor_free_response(&resp);
  return out;
}

struct Engine {
  explicit Engine(const char* model) {
    VantorConfig cfg{};
    engine().vantor_config_init(&cfg);
    cfg.whisper_model_path = model;
    init_code = engine().vantor_init(&cfg, &handle);
  }
  ~Engine() {
    if (handle) engine().vantor_finalize(handle);
  }
  void* handle = nullptr;
  int init_code = -100;
};

// About `seconds` of the tone pattern again and again: two
// utterances of two words each, the first of the low voice and the second of
// the high one, then one in which the voice changes; every utterance ends
// in a pause.
void make_long_tones(const std::filesystem::path& out, double seconds) {
  const std::vector<TonePiece> pattern = {
      {0, 0.5},  {250, 0.4},  {0, 0.1}, {450, 0.4},  {0, 0.8},  {1150, 0.4}, {0, 0.1},  {1350, 0.4}, {0, 1.5},
      {650, 0.4}, {0, 0.1},   {850, 0.4}, {0, 0.1},  {1550, 0.4}, {0, 0.1},  {1750, 0.4}, {0, 2.0}};
  double length = 0;
  for (const auto& p : pattern) length += p.seconds;
  const auto piece = out.parent_path() / (out.stem().string() + "-pattern.wav");
  make_tone_wav(piece, pattern);
  const int copies = std::max(1, static_cast<int>(seconds / length + 0.5));
  ASSERT_EQ(run_command({"sox", piece.string(), out.string(), "repeat", std::to_string(copies - 1)}), 0);
}

TEST(EnginePool, APooledRunGivesWhatOneWorkerGives) {
  Affinity affinity;
  if (affinity.cores() < 2) GTEST_SKIP() << "a pool needs two cores";
  TempDir dir;
  make_long_tones(dir / "long.wav", 730);  // four sections
  Engine tone(kToneModel.c_str());
  ASSERT_EQ(tone.init_code, 0);

  RunLog single_log;
  affinity.narrow_to(1);
  const RunResult single = run_with_log(tone.handle, dir / "long.wav", single_log);
  affinity.restore();
  ASSERT_EQ(single.code, 0);
  EXPECT_EQ(single_log.workers(), 1);
  const auto data = nlohmann::json::parse(single.data);
  EXPECT_GT(data["segments"].size(), 300u);
  EXPECT_EQ(nlohmann::json::parse(single.diarization)["speakers"], 2);
  std::size_t single_utterances = 0;
  for (const auto& line : single_log.lines) single_utterances += line.rfind("utterance ", 0) == 0;

  // On two of the cores, and on all of them.
  for (const int cores : {2, affinity.cores()}) {
    RunLog pooled_log;
    affinity.narrow_to(cores);
    const RunResult pooled = run_with_log(tone.handle, dir / "long.wav", pooled_log);
    affinity.restore();
    ASSERT_EQ(pooled.code, 0) << cores;
    EXPECT_EQ(pooled_log.workers(), std::min(4, cores));
    EXPECT_EQ(pooled.data, single.data) << cores;
    EXPECT_EQ(pooled.diarization, single.diarization) << cores;

    // The workers' lines came whole and one at a time: each utterance's once.
    EXPECT_FALSE(pooled_log.overlapped) << cores;
    std::set<std::string> numbers;
    for (const auto& line : pooled_log.lines) {
      ASSERT_TRUE(line.rfind("run ", 0) == 0 || line.rfind("utterance ", 0) == 0) << line;
      if (line.rfind("utterance ", 0) == 0) {
        EXPECT_TRUE(numbers.insert(line.substr(0, line.find(" at "))).second) << line;
      }
    }
    EXPECT_EQ(numbers.size(), single_utterances) << cores;
    EXPECT_EQ(pooled_log.lines.back(), single_log.lines.back()) << cores;
  }
}

TEST(EnginePool, AFileShorterThanTwoSectionsIsHeardByOneWorker) {
  Affinity affinity;
  TempDir dir;
  const struct {
    double seconds;
    int workers;
  } cases[] = {{170, 1}, {300, 1}, {380, std::min(2, affinity.cores())}};
  Engine tone(kToneModel.c_str());
  ASSERT_EQ(tone.init_code, 0);
  for (const auto& c : cases) {
    make_long_tones(dir / "tones.wav", c.seconds);
    RunLog log;
    EXPECT_EQ(run_with_log(tone.handle, dir / "tones.wav", log).code, 0) << c.seconds;
    EXPECT_EQ(log.workers(), c.workers) << c.seconds;
  }
}

TEST(EnginePool, AStopReachesEveryWorkerWithinASecond) {
  Affinity affinity;
  if (affinity.cores() < 2) GTEST_SKIP() << "a pool needs two cores";
  TempDir dir;
  const std::vector<std::string> sentences(meeting_sentences().begin(), meeting_sentences().begin() + 3);
  make_meeting_wav(dir / "meeting.wav", sentences);
  // Speech for two sections, heard by pocketsphinx: longer than the test.
  ASSERT_EQ(run_command({"sox", (dir / "meeting.wav").string(), (dir / "long.wav").string(), "repeat", "30"}), 0);
  const struct {
    const char* when;
    const char* after_line;
  } cases[] = {
      {"while the workers load their recognisers", "run workers="},
      {"while the sections are heard", "utterance "},
  };
  for (const auto& c : cases) {
    Engine speech(nullptr);  // the default English model
    ASSERT_EQ(speech.init_code, 0);
    RunLog log;
    RunResult run;
    const std::size_t threads = thread_count();
    std::thread runner([&] { run = run_with_log(speech.handle, dir / "long.wav", log); });
    log.wait_for(c.after_line);
    const auto asked = Clock::now();
    EXPECT_EQ(engine().vantor_stop(speech.handle), 0);
    runner.join();
    const auto took = Clock::now() - asked;
    EXPECT_EQ(run.code, VANTOR_STOPPED) << c.when;
    EXPECT_LT(took, std::chrono::seconds(1)) << c.when;
    EXPECT_EQ(log.workers(), 2) << c.when;
    EXPECT_EQ(log.lines.back(), "run stopped") << c.when;
    // The pool's threads end by themselves, a worker that was loading its
    // recogniser once it has it.
    EXPECT_TRUE(threads_back_to(threads, Clock::now() + std::chrono::seconds(10))) << c.when;
  }
}

}  // namespace
}  // namespace vantor::testing
