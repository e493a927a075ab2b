// The capture callbacks of both recorders: on the stream's thread, each
// captured buffer counts only while recording and not paused; it is turned
// into 32-bit floats, appended to the recorder's sample buffer and sent to
// every window as a live event ("audio-data" for the microphone,
// "system-audio-data" for system audio) with the payload
// {"samples":[…],"sample_rate":…,"channels":…}.
//
// Guaranteed: the values in the event are exactly the values appended; a
// dropped buffer (not recording, paused) leaves no trace in either; at most
// one cell lock is held at a time and none while converting or sending.
// Float samples pass unchanged (not clamped); signed 16-bit ones are divided
// by 32767, unsigned 16-bit ones give (x - 32767.5) / 32767.5, in 32-bit
// float arithmetic. Samples are written in the shortest text that reads
// back as the same 32-bit float (always with a fraction or an exponent);
// values that are not finite as null.
// Threads: the callbacks run on the capture thread; the context they own
// is fixed when the stream is built.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "audio/recorder_cells.h"
#include "platform/audio/capture.h"

namespace shell {
class AppHandle;
}

namespace tavro::audio {

inline constexpr std::string_view kMicrophoneDataEvent = "audio-data";
inline constexpr std::string_view kSystemAudioDataEvent = "system-audio-data";

// What one stream's data callback owns.
struct CaptureContext {
  // None: buffers are stored, and no events are sent.
  shell::AppHandle* app = nullptr;
  RecorderCells cells;
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
  std::string_view event;
};

// The data callback for a stream delivering `format`: F32, I16 and U16 have
// one; any other format none.
std::optional<platform::audio::DataCallback> make_data_callback(CaptureContext context,
                                                                platform::audio::SampleFormat format);

// The error callback: writes `prefix` and the stream error's text as one
// line to standard error ("录音错误: ", "系统音频录制错误: "), nothing more.
platform::audio::ErrorCallback make_error_callback(std::string_view prefix);

// Conversions of one captured sample to 32-bit float.
inline float float_from_i16(std::int16_t x) { return static_cast<float>(x) / 32767.0f; }
inline float float_from_u16(std::uint16_t x) { return (static_cast<float>(x) - 32767.5f) / 32767.5f; }

// The live event's payload for one buffer.
std::string audio_data_payload(std::span<const float> samples, std::uint32_t sample_rate, std::uint16_t channels);

}  // namespace tavro::audio
