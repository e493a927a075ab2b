/*
 * Records what the default output device plays and gives it back as a WAV file or WAV bytes; when
 * no sample arrived, a length of silence worked out from the clock takes its place. A start
 * replaces the running stream only once the new one plays. Both stops go idle and copy the samples
 * before they write, so a failed write leaves the samples for another try. Pause and resume keep
 * the times that the silence is computed from.
 */
#include "audio/system_recorder.h"

#include <cmath>
#include <limits>

#include "audio/audio_path.h"
#include "audio/capture_callback.h"
#include "platform/audio/pulse_capture.h"

namespace tavro::audio {
namespace {

using Clock = std::chrono::steady_clock;

// Without started_at, system_recorder_take_samples reports missing data instead of making silence.
void clear_times(SystemAudioRecorder& recorder) {
  recorder.started_at.reset();
  recorder.paused_at.reset();
  recorder.paused_total = {};
}

// The reset after a failed start of an idle recorder.
void reset(SystemAudioRecorder& recorder) {
  recorder.cells.recording->set(false);
  recorder.cells.paused->set(false);
  release_stream(recorder.stream);
  // Samples kept from an earlier, stopped recording go too, so a stop after this has nothing to
  // write.
  recorder.cells.samples->clear();
  clear_times(recorder);
  system_recorder_status_emit(recorder);
}

// Nothing in the recorder changes until play has succeeded; an early return therefore leaves a
// running recording whole.
std::expected<void, std::string> open_stream(SystemAudioRecorder& recorder) {
  auto& capture = *recorder.capture;
  const auto device = capture.default_output_device();
  if (!device) return std::unexpected(std::string("没有找到默认输出设备"));
  const auto config = capture.default_output_config(*device);
  if (!config) return std::unexpected("获取输出设备配置失败: " + config.error());

  CaptureContext context{recorder.app, recorder.cells, config->sample_rate, config->channels, kSystemAudioDataEvent};
  auto callback = make_data_callback(std::move(context), config->format);
  if (!callback)
    return std::unexpected("不支持的采样格式: " + std::string(platform::audio::sample_format_name(config->format)));
  auto stream = capture.build_input_stream(*device, {config->channels, config->sample_rate}, std::move(*callback),
                                           make_error_callback("系统音频录制错误: "));
  if (!stream) return std::unexpected("创建流失败: " + stream.error());
  if (auto played = (*stream)->play(); !played) return std::unexpected("启动系统音频录制失败: " + played.error());

  // Both streams are given the same cells. The old one is released first, which waits for its
  // thread, and the buffer is cleared after that, so no sample at the old rate can land among the
  // new ones.
  release_stream(recorder.stream);
  recorder.stream = OpenStream{std::move(*stream)};
  recorder.sample_rate = config->sample_rate;
  recorder.channels = config->channels;
  recorder.cells.samples->clear();
  recorder.cells.recording->set(true);
  recorder.cells.paused->set(false);
  recorder.started_at = recorder.clock();
  recorder.paused_at.reset();
  recorder.paused_total = {};
  return {};
}

std::uint64_t saturating_multiply(std::uint64_t a, std::uint64_t b) {
  // The division finds an overflow before it happens: for a = 2 and b = 2^63 the limit is 2^63 -
  // 1, so the maximum is returned. The test for zero keeps the division valid.
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
  return a * b;
}

// Steps 1 to 4 of both stops.
std::expected<RecordedAudio, std::string> stop_and_take(SystemAudioRecorder& recorder) {
  recorder.cells.recording->set(false);
  recorder.cells.paused->set(false);
  release_stream(recorder.stream);
  // Sent before the samples are looked at, so the pages learn that the recorder is idle even when
  // the stop returns an error.
  system_recorder_status_emit(recorder);
  auto taken = system_recorder_take_samples(recorder);
  // Must follow the take, which needs the times for the silence. A second stop without samples
  // then gets the missing data error.
  clear_times(recorder);
  return taken;
}

WavSpec spec_of(const SystemAudioRecorder& recorder) { return WavSpec{recorder.channels, recorder.sample_rate}; }

}  // namespace

SystemAudioRecorder system_audio_recorder_new() {
  return system_audio_recorder_new(platform::audio::system_audio_capture());
}

SystemAudioRecorder system_audio_recorder_new(std::shared_ptr<platform::audio::AudioCapture> capture,
                                              MonotonicClock clock) {
  SystemAudioRecorder recorder;
  recorder.capture = std::move(capture);
  if (clock) recorder.clock = std::move(clock);
  return recorder;
}

std::expected<void, std::string> system_recorder_start(SystemAudioRecorder& recorder) {
  auto opened = open_stream(recorder);
  if (!opened) {
    // A recording that runs keeps running: the failed start has not touched it.
    if (!recorder.stream) reset(recorder);
    return opened;
  }
  system_recorder_status_emit(recorder);
  return {};
}

std::expected<std::string, std::string> system_recorder_stop(SystemAudioRecorder& recorder, std::string_view path,
                                                             const std::filesystem::path& app_data_dir) {
  auto audio = stop_and_take(recorder);
  if (!audio) return std::unexpected(audio.error());
  auto target = recording_file(app_data_dir, path);
  if (!target) return std::unexpected("创建文件失败: " + target.error());
  if (auto written = write_wav_file(target->audio_folder, target->path, spec_of(recorder), *audio); !written)
    return std::unexpected(written.error());
  return std::string(path);
}

std::expected<std::vector<std::uint8_t>, std::string> system_recorder_stop_to_bytes(SystemAudioRecorder& recorder) {
  auto audio = stop_and_take(recorder);
  if (!audio) return std::unexpected(audio.error());
  return write_wav_bytes(spec_of(recorder), *audio);
}

std::expected<void, std::string> system_recorder_pause(SystemAudioRecorder& recorder) {
  if (!recorder.cells.recording->get()) return std::unexpected(std::string("没有正在进行的录音"));
  recorder.cells.paused->update([&](bool& paused) {
    // A repeated pause keeps the first time: paused at 10 s and again at 12 s, then resumed at 15
    // s, adds 5 s to paused_total.
    if (!paused) recorder.paused_at = recorder.clock();
    paused = true;
  });
  system_recorder_status_emit(recorder);
  return {};
}

std::expected<void, std::string> system_recorder_resume(SystemAudioRecorder& recorder) {
  if (!recorder.cells.recording->get()) return std::unexpected(std::string("没有正在进行的录音"));
  recorder.cells.paused->update([&](bool& paused) {
    if (paused) {
      if (recorder.paused_at) recorder.paused_total += recorder.clock() - *recorder.paused_at;
      recorder.paused_at.reset();
    }
    paused = false;
  });
  system_recorder_status_emit(recorder);
  return {};
}

void system_recorder_cancel(SystemAudioRecorder& recorder) {
  recorder.cells.recording->set(false);
  recorder.cells.paused->set(false);
  release_stream(recorder.stream);
  recorder.cells.samples->clear();
  clear_times(recorder);
  system_recorder_status_emit(recorder);
}

bool system_recorder_is_recording(const SystemAudioRecorder& recorder) { return recorder.cells.recording->get(); }

bool system_recorder_is_paused(const SystemAudioRecorder& recorder) { return recorder.cells.paused->get(); }

// Real samples win and stay in the buffer. Otherwise the silence lasts for the unpaused time: at
// 48000 Hz stereo, 3.5 s since the start with 1 s paused leaves 2.5 s, so 120000 frames and 240000
// samples. A pause still open at the stop is counted up to now.
std::expected<RecordedAudio, std::string> system_recorder_take_samples(const SystemAudioRecorder& recorder) {
  std::vector<float> samples = recorder.cells.samples->copy();
  if (!samples.empty()) return RecordedAudio(std::move(samples));
  if (!recorder.started_at) return std::unexpected(std::string("没有录制到音频数据"));
  const Clock::time_point now = recorder.clock();
  Clock::duration paused = recorder.paused_total;
  if (recorder.paused_at) paused += now - *recorder.paused_at;
  const Clock::duration elapsed = now - *recorder.started_at;
  const Clock::duration active = elapsed > paused ? elapsed - paused : Clock::duration::zero();
  const double seconds = std::chrono::duration<double>(active).count();
  const double exact = std::ceil(static_cast<double>(recorder.sample_rate) * seconds);
  // As a double this limit is 2^64, and converting a value that large to the integer type would be
  // undefined, so it is capped first.
  std::uint64_t frames = exact >= 18446744073709551615.0 ? std::numeric_limits<std::uint64_t>::max()
                                                          : static_cast<std::uint64_t>(exact);
  // At least one frame and one channel are counted, so the silence is never empty, even with no
  // active time.
  if (frames == 0) frames = 1;
  return RecordedAudio(Silence{saturating_multiply(frames, std::max<std::uint64_t>(recorder.channels, 1))});
}

void system_recorder_status_emit(const SystemAudioRecorder& recorder) {
  emit_recorder_status(recorder.app, kSystemAudioStatusEvent, recorder.cells);
}

}  // namespace tavro::audio
