// The two recorders' managed state. A recorder shares three separately locked
// cells with its capture callback (recording flag, paused flag, samples),
// which the callback takes one at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "shell/poison_mutex.h"

namespace shell {
class AppHandle;
}

namespace tavro::audio {

// An open capture stream (defined with the capture layer).
struct CaptureStream;

struct CaptureCells {
  std::shared_ptr<std::mutex> recording_mutex = std::make_shared<std::mutex>();
  std::shared_ptr<bool> recording = std::make_shared<bool>(false);
  std::shared_ptr<std::mutex> paused_mutex = std::make_shared<std::mutex>();
  std::shared_ptr<bool> paused = std::make_shared<bool>(false);
  std::shared_ptr<std::mutex> samples_mutex = std::make_shared<std::mutex>();
  std::shared_ptr<std::vector<float>> samples = std::make_shared<std::vector<float>>();
};

struct AudioRecorder {
  std::shared_ptr<CaptureStream> stream;
  shell::AppHandle* app = nullptr;
  std::optional<std::uint32_t> sample_rate;
  std::optional<std::uint16_t> channels;
  CaptureCells cells;
};

struct SystemAudioRecorder {
  std::shared_ptr<CaptureStream> stream;
  shell::AppHandle* app = nullptr;
  std::uint32_t sample_rate = 48000;
  std::uint16_t channels = 2;
  CaptureCells cells;
  std::optional<std::uint64_t> started_at_ms;
  std::optional<std::uint64_t> pause_started_at_ms;
  std::uint64_t total_paused_ms = 0;
};

// The recorders as they are managed: each locked whole by its commands.
using AudioRecorderLock = shell::PoisonMutex<AudioRecorder>;
using SystemAudioRecorderLock = shell::PoisonMutex<SystemAudioRecorder>;

// The idle recorders; neither can fail.
AudioRecorder audio_recorder_new();
SystemAudioRecorder system_audio_recorder_new();

}  // namespace tavro::audio
