// AudioRecorder: the microphone recorder, one managed state object for the
// program's life. It records the default input device into memory and, on
// request, writes what it holds as a 16-bit PCM WAV file or WAV bytes. Every
// change of its state goes to the pages as "recording-status-changed"
// {isPaused, isRecording}; every captured buffer as "audio-data".
//
// Guaranteed: a start that fails changes nothing: a recorder that was idle
// stays idle (not recording), a recording that runs goes on with its own
// samples, and the stored rate and channel count stay those of the samples
// held. A start that succeeds replaces the running stream only after the new
// one plays, then empties the samples. Stop and stop to bytes leave the
// recorder idle whatever happens after the stream is released, and keep the
// samples, so a failed stop can be tried again (with another path) and two
// stops write the same recording. A stop writes only inside the application
// data folder's "audio" folder, also where a folder on the way is a link
// (audio_path.h), under a temporary name first (wav_output.h).
// Not guaranteed: samples captured between a pause request and the moment
// the capture thread reads the flag may still land (one buffer at most).
// Threads: the operations run on the main thread under the recorder's lock
// (AudioRecorderLock), taken by the commands; the capture callback shares
// only the three cells and never takes that lock.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/recorder_cells.h"
#include "platform/audio/capture.h"
#include "shell/poison_mutex.h"

namespace shell {
class AppHandle;
}

namespace tavro::audio {

inline constexpr std::string_view kMicrophoneStatusEvent = "recording-status-changed";

// The rate and channel count of the stream that feeds the samples.
struct RecordingConfig {
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
};

struct AudioRecorder {
  std::shared_ptr<platform::audio::AudioCapture> capture;
  std::optional<OpenStream> stream;
  // Stored by "start_recording" before each start; only used to send events.
  shell::AppHandle* app = nullptr;
  // Set by the first successful start, never cleared.
  std::optional<RecordingConfig> config;
  RecorderCells cells;
};

// The recorder as it is managed: locked whole by each of its commands.
using AudioRecorderLock = shell::PoisonMutex<AudioRecorder>;

// An idle recorder on the program's capture layer, or on `capture`.
AudioRecorder audio_recorder_new();
AudioRecorder audio_recorder_new(std::shared_ptr<platform::audio::AudioCapture> capture);

// Errors: "没有找到默认输入设备", "获取配置失败: {}", "不支持的采样格式",
// "创建流失败: {}", "启动录音失败: {}".
std::expected<void, std::string> recorder_start(AudioRecorder& recorder);

// Writes the recording to `path`, which must be an absolute path inside
// `<app_data_dir>/audio`; gives the path back. Errors: "没有录音配置",
// "没有录制到音频数据", "创建文件失败: {}", "写入失败: {}", "保存失败: {}".
std::expected<std::string, std::string> recorder_stop(AudioRecorder& recorder, std::string_view path,
                                                      const std::filesystem::path& app_data_dir);
// The recording as the bytes of a WAV file. Errors as above, "创建 WAV 失败:
// {}" in place of the file's creation.
std::expected<std::vector<std::uint8_t>, std::string> recorder_stop_to_bytes(AudioRecorder& recorder);

// Errors: "没有正在进行的录音".
std::expected<void, std::string> recorder_pause(AudioRecorder& recorder);
std::expected<void, std::string> recorder_resume(AudioRecorder& recorder);
// Never fails; the samples go, the configuration stays.
void recorder_cancel(AudioRecorder& recorder);

bool recorder_is_recording(const AudioRecorder& recorder);
bool recorder_is_paused(const AudioRecorder& recorder);

// Whether the default input device can be read, without the recorder and
// without opening anything. Errors: "没有找到麦克风设备", "无法访问麦克风: {}".
std::expected<bool, std::string> recorder_check_microphone(platform::audio::AudioCapture& capture);

// Whether a default input device exists; never fails, opens nothing.
bool microphone_hardware_present(platform::audio::AudioCapture& capture);

void recorder_status_emit(const AudioRecorder& recorder);

}  // namespace tavro::audio
