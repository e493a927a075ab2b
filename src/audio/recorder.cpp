/*
 * Runs a microphone recording from start to stop or cancel. recorder_start plays a stream whose
 * callback shares the recorder's cells; from then on the flags in those cells decide which buffers
 * are kept. Both stops take the samples through stop_and_take and differ only in where the WAV
 * data goes. Each change of the flags is followed by recorder_status_emit, which reports from the
 * same cells.
 */
#include "audio/recorder.h"

#include "audio/audio_path.h"
#include "audio/capture_callback.h"
#include "audio/wav_output.h"
#include "platform/audio/pulse_capture.h"

namespace tavro::audio {
namespace {

// Steps 1 to 4 of both stops: idle, the stream released, the status sent,
// then the samples checked.
std::expected<std::vector<float>, std::string> stop_and_take(AudioRecorder& recorder) {
  // Clearing the flag first makes later buffers drop while the stream is being released. The
  // status goes out before the checks below, so a stop that returns an error has still left the
  // recorder idle and said so.
  recorder.cells.recording->set(false);
  recorder.cells.paused->set(false);
  release_stream(recorder.stream);
  recorder_status_emit(recorder);
  // From here on no capture callback runs: the copy holds the last buffer.
  std::vector<float> samples = recorder.cells.samples->copy();
  // recorder_start sets the configuration once a stream plays. The samples are copied, not
  // cleared: they stay until the next start or a cancel, so a second stop yields the same audio.
  if (!recorder.config) return std::unexpected(std::string("没有录音配置"));
  if (samples.empty()) return std::unexpected(std::string("没有录制到音频数据"));
  return samples;
}

// The two structs hold their fields in opposite order: WavSpec takes the channels first,
// RecordingConfig the rate.
WavSpec spec_of(const RecordingConfig& config) { return WavSpec{config.channels, config.sample_rate}; }

}  // namespace

AudioRecorder audio_recorder_new() { return audio_recorder_new(platform::audio::system_audio_capture()); }

AudioRecorder audio_recorder_new(std::shared_ptr<platform::audio::AudioCapture> capture) {
  AudioRecorder recorder;
  recorder.capture = std::move(capture);
  return recorder;
}

// Everything that can fail comes before the first change to the recorder, so an error return
// leaves a recording that is already running as it was.
std::expected<void, std::string> recorder_start(AudioRecorder& recorder) {
  auto& capture = *recorder.capture;
  const auto device = capture.default_input_device();
  if (!device) return std::unexpected(std::string("没有找到默认输入设备"));
  const auto config = capture.default_input_config(*device);
  if (!config) return std::unexpected("获取配置失败: " + config.error());

  // The new stream shares the recorder's cells; while a recording runs it
  // feeds the same samples for the moment both streams play, and while the
  // recorder is idle its buffers are dropped until the flags below are set.
  CaptureContext context{recorder.app, recorder.cells, config->sample_rate, config->channels, kMicrophoneDataEvent};
  // The callback is made for the device's own format; one without a callback ends the start before
  // a stream is built.
  auto callback = make_data_callback(std::move(context), config->format);
  if (!callback) return std::unexpected(std::string("不支持的采样格式"));
  auto stream = capture.build_input_stream(*device, {config->channels, config->sample_rate}, std::move(*callback),
                                           make_error_callback("录音错误: "));
  if (!stream) return std::unexpected("创建流失败: " + stream.error());
  if (auto played = (*stream)->play(); !played) return std::unexpected("启动录音失败: " + played.error());

  // The new stream plays: it takes over.
  release_stream(recorder.stream);
  recorder.stream = OpenStream{std::move(*stream)};
  recorder.config = RecordingConfig{config->sample_rate, config->channels};
  // Cleared only after the old stream is released, or that stream's last buffer could open the new
  // recording. It also removes what the new stream added while the old recording still ran.
  recorder.cells.samples->clear();
  recorder.cells.recording->set(true);
  // Coming from a paused recording, buffers are still dropped until this line.
  recorder.cells.paused->set(false);
  recorder_status_emit(recorder);
  return {};
}

// Returns the caller's path as given; the file itself goes to the path that recording_file derives
// from it and the data folder.
std::expected<std::string, std::string> recorder_stop(AudioRecorder& recorder, std::string_view path,
                                                      const std::filesystem::path& app_data_dir) {
  auto samples = stop_and_take(recorder);
  if (!samples) return std::unexpected(samples.error());
  auto target = recording_file(app_data_dir, path);
  if (!target) return std::unexpected("创建文件失败: " + target.error());
  // stop_and_take has already refused a recorder without a configuration, so it can be
  // dereferenced here.
  if (auto written = write_wav_file(target->audio_folder, target->path, spec_of(*recorder.config), std::move(*samples));
      !written)
    return std::unexpected(written.error());
  return std::string(path);
}

std::expected<std::vector<std::uint8_t>, std::string> recorder_stop_to_bytes(AudioRecorder& recorder) {
  auto samples = stop_and_take(recorder);
  if (!samples) return std::unexpected(samples.error());
  return write_wav_bytes(spec_of(*recorder.config), std::move(*samples));
}

// The stream keeps running and its callback drops the buffers, so the paused time is left out of
// the recording, not filled with silence. Pausing twice succeeds and sends the status again.
std::expected<void, std::string> recorder_pause(AudioRecorder& recorder) {
  if (!recorder.cells.recording->get()) return std::unexpected(std::string("没有正在进行的录音"));
  recorder.cells.paused->set(true);
  recorder_status_emit(recorder);
  return {};
}

std::expected<void, std::string> recorder_resume(AudioRecorder& recorder) {
  if (!recorder.cells.recording->get()) return std::unexpected(std::string("没有正在进行的录音"));
  recorder.cells.paused->set(false);
  recorder_status_emit(recorder);
  return {};
}

// Released before clearing, so that a buffer already past its flag check cannot land in the
// emptied samples.
void recorder_cancel(AudioRecorder& recorder) {
  recorder.cells.recording->set(false);
  recorder.cells.paused->set(false);
  release_stream(recorder.stream);
  recorder.cells.samples->clear();
  recorder_status_emit(recorder);
}

// Stays true during a pause, which sets only the other flag.
bool recorder_is_recording(const AudioRecorder& recorder) { return recorder.cells.recording->get(); }

bool recorder_is_paused(const AudioRecorder& recorder) { return recorder.cells.paused->get(); }

// Asks for the device and its configuration but opens no stream. The result is true or an error
// text, never false.
std::expected<bool, std::string> recorder_check_microphone(platform::audio::AudioCapture& capture) {
  const auto device = capture.default_input_device();
  if (!device) return std::unexpected(std::string("没有找到麦克风设备"));
  if (auto config = capture.default_input_config(*device); !config)
    return std::unexpected("无法访问麦克风: " + config.error());
  return true;
}

bool microphone_hardware_present(platform::audio::AudioCapture& capture) {
  return capture.default_input_device().has_value();
}

void recorder_status_emit(const AudioRecorder& recorder) {
  emit_recorder_status(recorder.app, kMicrophoneStatusEvent, recorder.cells);
}

}  // namespace tavro::audio
