#include "audio/recorder.h"

namespace tavro::audio {


AudioRecorder audio_recorder_new() { return AudioRecorder{}; }
SystemAudioRecorder system_audio_recorder_new() { return SystemAudioRecorder{}; }

}  // namespace tavro::audio
