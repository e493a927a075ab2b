// SystemAudioRecorder: the recorder of what the computer plays, the twin of
// AudioRecorder (recorder.h) on the default output device, captured as what
// it renders. Its events are "system-recording-status-changed" and
// "system-audio-data". It keeps its rate and channel count (48000 Hz and 2
// until a start reads the device) and the time it has recorded, so that a
// recording in which nothing was delivered is written as silence of the
// recorded length.
//
// Guaranteed: a start that fails never ends or wipes a recording that runs
// (that recording goes on, untouched); when nothing runs, a failed start
// resets the recorder (idle, no samples, no times) and sends the status.
// Rate and channel count change only with a start that succeeds, so they
// always describe the samples held. A stop writes the captured samples, or,
// when none were delivered since the start, ceil(rate x active seconds)
// frames of silence (at least one), never held in memory. Stops keep the
// samples as AudioRecorder's do; files go only inside the application data
// folder's "audio" folder, links on the way included, through a temporary
// name.
// Threads: as AudioRecorder's; the times are touched only by the commands
// (pause and resume under the paused flag's lock).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/recorder_cells.h"
#include "audio/wav_output.h"
#include "platform/audio/capture.h"
#include "shell/poison_mutex.h"

namespace shell {
class AppHandle;
}

namespace tavro::audio {

inline constexpr std::string_view kSystemAudioStatusEvent = "system-recording-status-changed";

using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

struct SystemAudioRecorder {
  std::shared_ptr<platform::audio::AudioCapture> capture;
  std::optional<OpenStream> stream;
  shell::AppHandle* app = nullptr;
  std::uint32_t sample_rate = 48000;
  std::uint16_t channels = 2;
  RecorderCells cells;
  // Set exactly while a recording (paused or not) runs.
  std::optional<std::chrono::steady_clock::time_point> started_at;
  // Set exactly while paused: when the current pause began.
  std::optional<std::chrono::steady_clock::time_point> paused_at;
  // The finished pauses since the start.
  std::chrono::steady_clock::duration paused_total{};
  MonotonicClock clock = [] { return std::chrono::steady_clock::now(); };
};

// The recorder as it is managed: locked whole by each of its commands.
using SystemAudioRecorderLock = shell::PoisonMutex<SystemAudioRecorder>;

// An idle recorder on the program's capture layer, or on `capture` with `clock`.
SystemAudioRecorder system_audio_recorder_new();
SystemAudioRecorder system_audio_recorder_new(std::shared_ptr<platform::audio::AudioCapture> capture,
                                              MonotonicClock clock = nullptr);

// Errors: "没有找到默认输出设备", "获取输出设备配置失败: {}", "不支持的采样格式:
// {}" (the format's name: "I8", "I24", "I32", "I64", "U8", "U32", "U64",
// "F64"), "创建流失败: {}", "启动系统音频录制失败: {}".
std::expected<void, std::string> system_recorder_start(SystemAudioRecorder& recorder);

// As recorder_stop and recorder_stop_to_bytes (recorder.h), silence included.
std::expected<std::string, std::string> system_recorder_stop(SystemAudioRecorder& recorder, std::string_view path,
                                                             const std::filesystem::path& app_data_dir);
std::expected<std::vector<std::uint8_t>, std::string> system_recorder_stop_to_bytes(SystemAudioRecorder& recorder);

// Errors: "没有正在进行的录音". A second pause keeps the first pause's start.
std::expected<void, std::string> system_recorder_pause(SystemAudioRecorder& recorder);
std::expected<void, std::string> system_recorder_resume(SystemAudioRecorder& recorder);
void system_recorder_cancel(SystemAudioRecorder& recorder);

bool system_recorder_is_recording(const SystemAudioRecorder& recorder);
bool system_recorder_is_paused(const SystemAudioRecorder& recorder);

// The captured samples, or silence for the active time when none were
// delivered since a start. Errors: "没有录制到音频数据" (nothing captured and
// no start since the last stop, cancel or failed start).
std::expected<RecordedAudio, std::string> system_recorder_take_samples(const SystemAudioRecorder& recorder);

void system_recorder_status_emit(const SystemAudioRecorder& recorder);

}  // namespace tavro::audio
