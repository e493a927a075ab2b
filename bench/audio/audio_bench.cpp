// The cost of capture and of writing WAV files.
//   Callback/*  - one 20 ms buffer at 48 kHz stereo through the recorder's
//                 data callback: conversion, the sample buffer and the live
//                 event's payload (the shortest float text). "core_percent"
//                 is the share of one core that real-time capture costs.
//   LiveCapture - a recorder on a private PulseAudio null source (48 kHz
//                 stereo float, real-time) for three seconds: the process's
//                 whole CPU time over the wall time, in percent of one core.
//   WavVsSox    - 60 s of 48 kHz stereo float samples written as a 16-bit
//                 WAV file by our writer and by sox (-D: no dither, the
//                 same kind of work), alternately; "speedup_vs_sox" is sox's
//                 wall time over ours (sox's includes its start-up).
// Goals: capture at most 1 % of one core at 48 kHz stereo; WAV writing at
// least as fast as sox (speedup_vs_sox >= 1).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <thread>

#include "audio/capture_callback.h"
#include "audio/recorder.h"
#include "audio/wav_output.h"
#include "platform/audio/pulse_capture.h"
#include "shell/app_handle.h"
#include "shell/context.h"
#include "shell/fs_scope.h"
#include "tests/support/pulse_server.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace tavro;
using platform::audio::SampleFormat;

// The application handle as far as the callbacks use it: events are
// dropped after their size is counted, as a page's delivery would be.
class NullApp : public shell::AppHandle {
 public:
  shell::StateRegistry& state() override { return registry_; }
  shell::Pools& pools() override { std::abort(); }
  const shell::Context& context() const override { return context_; }
  void emit(std::string_view, std::string payload) override { bytes_ += payload.size(); }
  void emit_to(std::string_view, std::string_view, std::string payload) override { bytes_ += payload.size(); }
  void send_to_channel(std::string_view, std::uint32_t, std::string) override {}
  void clean_up_before_exit() override {}
  void run_on_main_thread(std::function<void()> task) override { task(); }
  bool on_main_thread() const override { return true; }
  std::shared_ptr<shell::MainThreadHandle> main_thread_handle() override { return nullptr; }
  shell::Window* get_window(std::string_view) override { return nullptr; }
  std::vector<std::string> window_labels() const override { return {}; }
  std::expected<shell::Window*, std::string> create_window(const shell::WindowSpec&) override {
    return std::unexpected(std::string("no windows"));
  }
  std::expected<void, std::string> add_tray(tavro::platform::TraySpec) override {
    return std::unexpected(std::string("no tray"));
  }
  shell::FsScope& fs_scope() override { return fs_scope_; }
  shell::FsScope& asset_scope() override { return fs_scope_; }
  shell::Service* service(std::string_view) override { return nullptr; }
  void exit(int) override {}
  std::filesystem::path app_data_dir() const override { return {}; }
  std::filesystem::path app_log_dir() const override { return {}; }
  shell::PathVariables path_variables() const override { return {}; }
  std::atomic<std::size_t> bytes_{0};

 private:
  shell::StateRegistry registry_;
  shell::Context context_;
  shell::FsScope fs_scope_;
};

constexpr std::uint32_t kRate = 48000;
constexpr std::uint16_t kChannels = 2;
constexpr std::size_t kBufferSamples = kRate / 50 * kChannels;  // 20 ms

// Speech-like levels: a few tones of changing loudness.
template <class Sample>
std::vector<Sample> buffer_of(std::size_t samples) {
  std::vector<Sample> out(samples);
  for (std::size_t i = 0; i < samples; ++i) {
    const float v = 0.3f * std::sin(i * 0.031f) * std::sin(i * 0.0007f) + 0.05f * std::sin(i * 0.9f);
    if constexpr (std::is_same_v<Sample, float>) {
      out[i] = v;
    } else {
      out[i] = static_cast<Sample>(v * 32767.0f);
    }
  }
  return out;
}

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

template <class Sample, class Callback>
void callback_bench(benchmark::State& state, SampleFormat format) {
  NullApp app;
  audio::RecorderCells cells;
  cells.recording->set(true);
  auto callback = audio::make_data_callback(
      audio::CaptureContext{&app, cells, kRate, kChannels, audio::kMicrophoneDataEvent}, format);
  auto& call = std::get<Callback>(*callback);
  const auto buffer = buffer_of<Sample>(kBufferSamples);
  std::size_t n = 0;
  const double cpu0 = thread_cpu_seconds();
  for (auto _ : state) {
    call(std::span<const Sample>(buffer));
    // A minute of audio at a time, so the buffer's growth stays realistic.
    if (++n % 3000 == 0) {
      state.PauseTiming();
      cells.samples->clear();
      state.ResumeTiming();
    }
  }
  const double cpu = thread_cpu_seconds() - cpu0;
  const double audio_seconds = static_cast<double>(state.iterations()) * 0.02;
  state.counters["core_percent"] = 100.0 * cpu / audio_seconds;
  state.counters["event_bytes_per_buffer"] = static_cast<double>(app.bytes_) / static_cast<double>(state.iterations());
}

void BM_Callback_F32(benchmark::State& state) {
  callback_bench<float, platform::audio::F32Callback>(state, SampleFormat::F32);
}
void BM_Callback_I16(benchmark::State& state) {
  callback_bench<std::int16_t, platform::audio::I16Callback>(state, SampleFormat::I16);
}
BENCHMARK(BM_Callback_F32);
BENCHMARK(BM_Callback_I16);

double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void BM_LiveCapture(benchmark::State& state) {
  testing_support::PulseServer server(
      "load-module module-null-source source_name=mic format=float32le rate=48000 channels=2\n"
      "set-default-source mic\n");
  if (!server.ok()) return state.SkipWithError("pulseaudio did not start");
  NullApp app;
  auto recorder = audio::audio_recorder_new(std::make_shared<platform::audio::PulseCapture>(server.address()));
  recorder.app = &app;
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    if (auto started = audio::recorder_start(recorder); !started) return state.SkipWithError(started.error().c_str());
    // Past the stream's start-up, then three seconds of steady capture.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double cpu0 = process_cpu_seconds();
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    cpu += process_cpu_seconds() - cpu0;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(3.0);
    audio::recorder_cancel(recorder);
  }
  state.counters["core_percent"] = 100.0 * cpu / wall;
  state.counters["event_kbytes_per_s"] = static_cast<double>(app.bytes_) / 1000.0 / (wall + 0.2 * state.iterations());
}
BENCHMARK(BM_LiveCapture)->Iterations(2)->UseManualTime()->Unit(benchmark::kSecond);

void BM_WavVsSox(benchmark::State& state) {
  testing_support::TempDir dir;
  const auto samples = buffer_of<float>(static_cast<std::size_t>(kRate) * kChannels * 60);
  {
    std::FILE* raw = std::fopen((dir / "in.f32").c_str(), "wb");
    std::fwrite(samples.data(), sizeof(float), samples.size(), raw);
    std::fclose(raw);
  }
  const audio::RecordedAudio audio(samples);
  const std::vector<std::string> sox{"sox",  "-D",   "-t", "raw", "-r", "48000", "-c",
                                     "2",    "-e",   "floating-point", "-b", "32", (dir / "in.f32").string(),
                                     "-b",   "16",   "-e", "signed-integer", (dir / "sox.wav").string()};
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    auto written = audio::write_wav_file(dir / "ours.wav", {kChannels, kRate}, audio);
    const auto t1 = std::chrono::steady_clock::now();
    if (!written) return state.SkipWithError(written.error().c_str());
    if (testing_support::run_command(sox) != 0) return state.SkipWithError("sox failed");
    const auto t2 = std::chrono::steady_clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    theirs += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  const double bytes = static_cast<double>(samples.size()) * 2 * static_cast<double>(state.iterations());
  state.counters["ours_MB_per_s"] = bytes / ours / 1e6;
  state.counters["sox_MB_per_s"] = bytes / theirs / 1e6;
  state.counters["speedup_vs_sox"] = theirs / ours;
}
BENCHMARK(BM_WavVsSox)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
